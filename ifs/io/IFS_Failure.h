// IFS_Failure: why the last read or write of this thread failed, in a person's words
// ("binary STL: 30000 bytes, but 1000 facets need 50084"), for the caller to show with
// the file's name. Readers and writers note a reason where they refuse; the same text
// goes to standard error as a trace when the library's debug level is above 0.
#pragma once

#include <cstdarg>
#include <string>

// Keeps `reason` as this thread's last failure, replacing an earlier one.
void IFS_noteFailure(std::string reason);
// printf-style; also prints the text and a new line on standard error when
// IFS_Ifs::debugLevel is above 0, as the readers' traces always did.
void IFS_failureTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same with `prefix` before the formatted text, for readers' own fail helpers.
void IFS_failureTraceV(const std::string& prefix, const char* format, std::va_list args);
// This thread's last failure since IFS_clearFailure, or "" when none was noted.
const std::string& IFS_lastFailure();
void IFS_clearFailure();
