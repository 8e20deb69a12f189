// IFS_OutputFile: a mesh file written through one large buffer, with numbers formatted
// like printf's "%W.Pf" and "%Wd" but without a library call per value. The target is
// replaced only by commit(), and only when every write and the close succeeded.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class IFS_OutputFile {
public:
    // Prepares to replace `fileName`. A regular file (or a name not yet taken) is
    // written to a temporary file beside it and renamed over it by commit(); symbolic
    // links are followed, so the file they point to is replaced and the link stays; the
    // new file takes the old one's permission bits. Anything else that exists (a device,
    // a pipe) is written directly. isOpen() is false when nothing could be opened.
    // IFS_standardStream (ifs/io/IFS_StandardStream.h) writes standard output
    // directly, and leaves it open.
    explicit IFS_OutputFile(const char* fileName);
    // Without a successful commit() the temporary file is removed and the target stays
    // as it was.
    ~IFS_OutputFile();
    IFS_OutputFile(const IFS_OutputFile&) = delete;
    IFS_OutputFile& operator=(const IFS_OutputFile&) = delete;

    bool isOpen() const { return fd >= 0; }
    // The path of the file that writing `fileName` replaces or creates: symbolic links
    // followed as the constructor follows them.
    static std::string replacedPath(const char* fileName);

    void put(char c) {
        if (used == buffer.size())
            makeRoom();
        buffer[used++] = c;
    }
    void write(const char* text, std::size_t n);
    void write(const char* text); // NUL-terminated
    void write(const std::string& text) { write(text.data(), text.size()); }
    // Like printf("%*.*f", width, precision, value): right-aligned, never truncated.
    void fixed(double value, int width, int precision);
    // Like printf("%*d", width, value).
    void integer(int value, int width = 0);
    // The shortest text that reads back to exactly `value` (std::to_chars), unpadded:
    // fixed or exponent notation, whichever is shorter.
    void shortest(float value);
    // A mesh value in the writers' number layout: with a precision of 0 to 9, fixed
    // notation right-aligned in precision + 4 characters (the "%8.4f" of 4 decimals
    // grown or shrunk by the decimals: three places for the sign and the integer part,
    // one for the point); with kShortest, shortest().
    static constexpr int kShortest = -1;
    void decimal(float value, int precision) {
        if (precision == kShortest)
            shortest(value);
        else
            fixed(value, precision + 4, precision);
    }

    // Writes what is buffered, closes and renames over the target. True only when every
    // byte reached the file; on false the target is left as it was.
    [[nodiscard]] bool commit();

private:
    void makeRoom(); // grows a full buffer up to 1 MiB, then writes it out
    void flush();
    void discard();

    int fd = -1;
    bool failed = false;
    bool direct = false;      // writing the target itself (not a regular file)
    bool ownsFd = true;       // false for standard output
    std::string target;       // the file that is replaced (links resolved)
    std::string temporary;    // where the new contents go until commit()
    std::vector<char> buffer; // 64 KiB at first, up to 1 MiB
    std::size_t used = 0;
};
