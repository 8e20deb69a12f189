// IFS_InputFile: a mesh file opened for reading through one large buffer, so that the
// readers can consume it byte by byte without a library call per character. The whole
// file is never held in memory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class IFS_InputFile {
public:
    // Opens `fileName` for reading; isOpen() tells whether that worked. A folder is not
    // a readable file.
    explicit IFS_InputFile(const char* fileName);
    ~IFS_InputFile();
    IFS_InputFile(const IFS_InputFile&) = delete;
    IFS_InputFile& operator=(const IFS_InputFile&) = delete;

    bool isOpen() const { return fd >= 0; }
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
    bool error = false;
    std::vector<char> buffer;
    std::string lineCopy; // a line that crosses the end of the buffer
    const char* pos = nullptr;
    const char* end = nullptr;
};
