#include "returned_texts.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace quillnet {
namespace {

struct Ledger {
    std::mutex lock;
    std::unordered_set<char*> outstanding;
    int64_t foreignFrees = 0;
};

Ledger& ledger() {
    static auto* instance = new Ledger; // never destroyed: library threads may outlive statics
    return *instance;
}

} // namespace

char* handOutText(std::string_view text) {
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    std::lock_guard guard(ledger().lock);
    ledger().outstanding.insert(copy);
    return copy;
}

bool takeBackText(char* text) {
    {
        std::lock_guard guard(ledger().lock);
        if (ledger().outstanding.erase(text) == 0) {
            ++ledger().foreignFrees;
            return false;
        }
    }
    std::free(text);
    return true;
}

int64_t outstandingTextCount() {
    std::lock_guard guard(ledger().lock);
    return static_cast<int64_t>(ledger().outstanding.size());
}

int64_t foreignFreeCount() {
    std::lock_guard guard(ledger().lock);
    return ledger().foreignFrees;
}

} // namespace quillnet
