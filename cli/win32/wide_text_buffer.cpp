// CWideTextBuffer and the console's writer.
#include "cli/win32/wide_text_buffer.h"

#include <windows.h>

#include <algorithm>

#include "encoding/utf8_text.h"
#include "encoding/win32/wide_text.h"

namespace bravik::cli {
namespace {

// Text waiting for a line end is handed on once it reaches this size.
constexpr std::size_t HAND_ON_SIZE = 4096;
// WriteConsoleW is given at most this many characters at once.
constexpr std::size_t CONSOLE_CHUNK = 8192;

// How many bytes of `text` end with a whole character: a sequence cut short at the end waits.
std::size_t CompletePrefix(std::string_view text) {
    std::size_t start = text.size();
    // Back over at most three continuation bytes to the byte that leads them.
    for (std::size_t back = 0; back < 3 && start > 0; ++back) {
        if (!IsUtf8Continuation(static_cast<unsigned char>(text[start - 1]))) break;
        --start;
    }
    if (start == 0) return text.size();  // continuation bytes alone: nothing will complete them
    const std::size_t lead = start - 1;
    // A byte that starts no sequence counts as one: the converter replaces it.
    const std::size_t length =
        std::max<std::size_t>(1, Utf8LeadLength(static_cast<unsigned char>(text[lead])));
    return text.size() - lead < length ? lead : text.size();
}

}  // namespace

CWideTextBuffer::CWideTextBuffer(Writer writer) : m_writer(std::move(writer)) {}

CWideTextBuffer::~CWideTextBuffer() {
    if (!m_pending.empty() && m_writer) (void)m_writer(WideFromUtf8(m_pending));
}

CWideTextBuffer::int_type CWideTextBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    m_pending.push_back(byte);
    return HandOn(byte == '\n') ? c : traits_type::eof();
}

std::streamsize CWideTextBuffer::xsputn(const char* text, std::streamsize count) {
    if (count <= 0) return 0;
    const std::string_view added(text, static_cast<std::size_t>(count));
    m_pending.append(added);
    return HandOn(added.find('\n') != std::string_view::npos) ? count : 0;
}

int CWideTextBuffer::sync() { return HandOn(true) ? 0 : -1; }

bool CWideTextBuffer::HandOn(bool lineEnded) {
    if (!lineEnded && m_pending.size() < HAND_ON_SIZE) return true;
    const std::size_t complete = CompletePrefix(m_pending);
    if (complete == 0) return true;
    const bool written = m_writer(WideFromUtf8(std::string_view(m_pending).substr(0, complete)));
    m_pending.erase(0, complete);
    return written;
}

CWideTextBuffer::Writer ConsoleWriter(void* console) {
    return [console](std::wstring_view text) {
        while (!text.empty()) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min(text.size(), CONSOLE_CHUNK));
            if (!::WriteConsoleW(console, text.data(), chunk, &written, nullptr) || written == 0)
                return false;
            text.remove_prefix(written);
        }
        return true;
    };
}

}  // namespace bravik::cli
