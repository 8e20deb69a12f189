// IFS_InputFile: a mesh file opened for reading through one large buffer, so that the
// readers can consume it byte by byte without a library call per character. The whole
// file is held in memory only when a reader asks for it (readAll).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class IFS_InputFile {
public:
    // Opens `fileName` for reading; isOpen() tells whether that worked. A folder is not
    // a readable file. IFS_standardStream (ifs/io/IFS_StandardStream.h) reads standard
    // input, which is left open.
    explicit IFS_InputFile(const char* fileName);
    ~IFS_InputFile();
    IFS_InputFile(const IFS_InputFile&) = delete;
    IFS_InputFile& operator=(const IFS_InputFile&) = delete;

    bool isOpen() const { return fd >= 0; }
    // Makes the next IFS_InputFile opened on standard input serve `bytes` before what
    // standard input still holds: bytes that were read to look at them, given back.
    static void unreadStandardInput(std::string bytes);
    // Whether `fileName` names a regular file, which (unlike a pipe or standard input)
    // can be opened and read a second time.
    static bool isRegularFile(const char* fileName);
    // The size of a regular file in bytes, known from the open (or from readAll for
    // any other file); -1 when it is not known.
    long long size() const { return knownSize; }
    // The bytes of a regular file not yet consumed; -1 when they are not known.
    long long unreadBytes() const;
    // Reads the rest of the file into memory, or as much of it as makes `limit` unread
    // bytes, so that [cursor(), limit()) holds them. When the end of the file was
    // reached, size() is then the number of bytes held (the whole file when nothing was
    // read before). For pipes and devices, whose size only the end shows. False on a
    // read error or when memory runs out.
    bool readAll(std::size_t limit = SIZE_MAX);
    // Maps the unread rest of a regular file and serves it from then on as one block in
    // [cursor(), limit()), so that a reader can hand parts of it to other threads and
    // advance() past them; afterwards the file is at its end. False when it cannot be
    // mapped (no regular file, an empty rest); then nothing changed.
    bool holdRest();
    // Lets the system take back the pages of [from, to) in what holdRest mapped, which a
    // reader has parsed: reading them again reads the file again. Does nothing for
    // memory that is not mapped from a file.
    void releaseHeld(const char* from, const char* to) const;
    // Copies the `n` bytes that lie `skip` bytes past cursor() into `to` without
    // consuming any: from the read buffer, and beyond it from the file (a regular one).
    // Several threads may call it at once, as long as nothing else reads the file
    // meanwhile. Returns the number of bytes copied, fewer than `n` where the file ends,
    // or -1 when a read fails.
    long long copyAhead(std::size_t skip, char* to, std::size_t n) const;
    // Consumes the next `n` bytes without reading them (those past the read buffer are
    // passed over in the file, which must be a regular one); past the end of the file
    // the file is at its end.
    void skipAhead(std::size_t n);
    // Makes at least `n` bytes (no more than 64 KiB) available in [cursor(), limit()),
    // keeping the unread ones; false when the file ends (or fails) before that.
    bool peek(std::size_t n);
    // True once a read failed for another reason than the end of the file. Readers
    // treat that as a failed read, never as a short file.
    bool hasError() const { return error; }

    // True when nothing is left to read: the buffer is used up and the file has no
    // more (or a read failed). May read the next block.
    bool atEnd() { return pos == end && !refill(); }

    // The next line without its newline and without a carriage return before it, in
    // `line`; a last line without a newline counts. False at the end of the file (or
    // after an error), leaving `line` empty. The view stays valid until the next read.
    bool readLine(std::string_view& line);

    // The next byte (0..255), or -1 at the end of the file or after an error.
    int get() {
        if (pos == end && !refill())
            return -1;
        return static_cast<unsigned char>(*pos++);
    }
    // Bulk access for the tokenizer: the unread bytes of the buffer are
    // [cursor(), limit()); refill() replaces them with the next block of the file and
    // returns false at the end of the file (or on an error).
    const char* cursor() const { return pos; }
    const char* limit() const { return end; }
    void advance(const char* to) { pos = to; }
    bool refill();

private:
    int fd = -1;
    bool ownsFd = true;
    bool error = false;
    long long knownSize = -1;
    std::vector<char> buffer;
    std::string lineCopy; // a line that crosses the end of the buffer
    void* mapped = nullptr; // holdRest's mapping of the whole file
    std::size_t mappedSize = 0;
    const char* pos = nullptr;
    const char* end = nullptr;
    std::string_view mapRest();
};
