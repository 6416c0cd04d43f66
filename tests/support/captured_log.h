#pragma once

// Captures the lines written through Qt's message handler (the app's logging categories)
// for the life of this object, formatted as they would reach standard error.

#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

namespace testing_support {

class CapturedLog {
public:
    CapturedLog() {
        current() = this;
        previous_ = qInstallMessageHandler(&CapturedLog::handle);
    }
    ~CapturedLog() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    bool contains(const std::string& part) const {
        for (const auto& line : lines_)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

private:
    static CapturedLog*& current() {
        static CapturedLog* instance = nullptr;
        return instance;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (auto* log = current())
            log->lines_.push_back(qFormatLogMessage(type, context, text).toStdString());
    }

    QtMessageHandler previous_ = nullptr;
    std::vector<std::string> lines_;
};

} // namespace testing_support
