// IFS_Gzip: files compressed with gzip, read and written through the readers and writers
// of the format table. A compressed input is inflated into an unnamed file in memory,
// which the reader opens by a name of its own, so that it reads, maps and reopens it as
// any regular file; a compressed output is deflated as the writer writes it
// (IFS_OutputFile::Gzipped), into the same temporary file that replaces the target only
// when complete.
#pragma once

#include "ifs/io/IFS_Formats.h"

// Reads `fileName` (IFS_standardStream for standard input), which must hold one or more
// whole gzip members and nothing after them, through `read`. False when the stream is
// corrupt or truncated, when the memory for the inflated bytes runs out, or when `read`
// refuses them.
bool IFS_readGzip(IFS_Ifs& ifs, const char* fileName, IFS_Reader read);
// Writes `fileName` through `write`, compressed.
bool IFS_writeGzip(IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions& options,
                   IFS_Writer write);
// Standard input through `read`: inflated when it starts with gzip's magic bytes (1f 8b)
// and holds whole gzip members only, else given to `read` as it is, without a trace of
// the attempt.
bool IFS_readStandardInput(IFS_Ifs& ifs, IFS_Reader read);

// Whether the file begins with a UTF-16 byte-order mark (FE FF or FF FE).
bool IFS_startsUtf16(const char* fileName);
// A text file in UTF-16 (either byte order, told by its byte-order mark) read through
// `read` as the same text in UTF-8, from the same kind of file in memory. False without
// the mark, or when `read` refuses the text.
bool IFS_readUtf16(IFS_Ifs& ifs, const char* fileName, IFS_Reader read);

// A format's reader and writer for its compressed files, as rows of the table take them.
template <IFS_Reader read> bool IFS_gzipReader(IFS_Ifs& ifs, const char* fileName) {
    return IFS_readGzip(ifs, fileName, read);
}
template <IFS_Writer write>
bool IFS_gzipWriter(IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions& options) {
    return IFS_writeGzip(ifs, fileName, options, write);
}
