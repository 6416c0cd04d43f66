#include "backend/api_result.h"

#include "platform/ascii_text.h"
#include <array>
#include <utility>

namespace corvalin::backend {

namespace {

struct KnownWords {
    std::array<const char*, 2> words;
    const char* text;
};

// Checked in this order; the first row with a word in the error text gives the user text.
constexpr KnownWords kKnownWords[] = {
    {{"SocketException", nullptr},
     "Network connection error. Please check your internet connection."},
    {{"TimeoutException", nullptr}, "Request timed out. Please try again."},
    {{"FormatException", nullptr}, "Invalid data format received from server."},
    {{"401", "Unauthorized"}, "Authentication failed. Please login again."},
    {{"403", "Forbidden"}, "You do not have permission to perform this action."},
    {{"404", "Not Found"}, "The requested resource was not found."},
    {{"500", "Internal Server Error"}, "Server error occurred. Please try again later."},
    {{"insufficient balance", nullptr}, "Insufficient balance to complete this transaction."},
};

constexpr std::size_t kShortTextLimit = 100;

ErrorMessagePresenter& installedPresenter() {
    static ErrorMessagePresenter presenter;
    return presenter;
}

} // namespace

std::string friendlyErrorMessage(const std::string& errorText) {
    for (const auto& row : kKnownWords) {
        for (const char* word : row.words) {
            if (word && errorText.find(word) != std::string::npos)
                return row.text;
        }
    }
    static const std::string kMarker = "Exception:";
    if (errorText.find(kMarker) != std::string::npos) {
        std::string stripped = errorText;
        for (auto at = stripped.find(kMarker); at != std::string::npos;
             at = stripped.find(kMarker, at)) {
            stripped.erase(at, kMarker.size());
        }
        return platform::trimmed(stripped);
    }
    // Length in characters, not bytes, so non-Latin texts are judged fairly.
    std::size_t characters = 0;
    for (unsigned char c : errorText)
        characters += (c & 0xC0) != 0x80 ? 1 : 0;
    if (characters <= kShortTextLimit)
        return errorText;
    return "An error occurred. Please try again.";
}

std::string errorText(const std::exception_ptr& error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

void setErrorMessagePresenter(ErrorMessagePresenter presenter) {
    installedPresenter() = std::move(presenter);
}

void presentErrorMessage(QObject* screen, const std::string& text) {
    if (const auto& presenter = installedPresenter())
        presenter(screen, text);
}

} // namespace corvalin::backend
