// CWideTextBuffer: a stream buffer that passes the UTF-8 text written to it on as UTF-16, whole
// characters only, to a writer (on Windows, WriteConsoleW: a console shows any character given
// as UTF-16, but only those of its code page given as bytes).
#pragma once

#include <functional>
#include <streambuf>
#include <string>
#include <string_view>

namespace bravik::cli {

class CWideTextBuffer final : public std::streambuf {
public:
    // `writer` takes a run of whole characters and returns false when it could not write them.
    using Writer = std::function<bool(std::wstring_view)>;

    explicit CWideTextBuffer(Writer writer);
    ~CWideTextBuffer() override;  // writes what is left; a failure then goes unreported

protected:
    // Text is handed on at each line end, each flush and every few kilobytes. A character whose
    // bytes are split between two writes waits for the rest of them.
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;  // -1 when the writer failed

private:
    bool HandOn(bool lineEnded);

    Writer m_writer;
    std::string m_pending;  // UTF-8 not yet handed on
};

// A writer for `console` (a console handle): WriteConsoleW until all is written.
CWideTextBuffer::Writer ConsoleWriter(void* console);

}  // namespace bravik::cli
