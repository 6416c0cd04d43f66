#pragma once

// The notices page ("/notices"): the operator's notices as cards in one lazily built list
// ("notice-list"), read marks, "mark all read" ("notice-mark-all-read") and, for an
// administrator, the composer ("notice-compose-button"). It keeps no data of its own: what it
// shows follows the provider's notices, unread count, loading flag and role.

#include "platform/json.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>

namespace corvalin::shell {
class LazyList;
}

namespace corvalin::community {

class NoticeSupportPort;

class NoticesScreen : public QWidget {
    Q_OBJECT

public:
    explicit NoticesScreen(QWidget* parent = nullptr);
    ~NoticesScreen() override;

    QCoro::Task<> load(bool showError = true);
    QCoro::Task<> markRead(Json notice);
    QCoro::Task<> markAllRead();
    QCoro::Task<> composeNotice();

    shell::LazyList* list() const { return list_; }
    // Builds the rows for the provider's state now (the page does it after each change).
    void refreshNow();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Snapshot {
        Json notices = Json::array();
        std::int64_t unread = 0;
        bool loading = false;
        bool admin = false;
    };
    void build();
    void scheduleRefresh();
    Snapshot read() const;
    QWidget* buildRow(int index, QWidget* parent);
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildEmptyState(QWidget* parent);

    std::unique_ptr<NoticeSupportPort> ownedPort_;
    NoticeSupportPort* port_ = nullptr;
    shell::LazyList* list_ = nullptr;
    Snapshot shown_;
    bool built_ = false;
    bool firstLoadStarted_ = false;
    bool refreshPending_ = false;
};

} // namespace corvalin::community
