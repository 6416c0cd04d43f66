#pragma once

// The rating sheet's state without widgets: the stars shown, the load of the stored rating
// and the one-tap send. The sheet shows it and closes when asked; messages go through the
// user-message sink with the sheet as their context.

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <cstdint>

namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::community {

class NoticeSupportPort;

class RatingState : public QObject {
    Q_OBJECT

public:
    RatingState(NoticeSupportPort* port, const texts::AppLocalizations& texts,
                QObject* messageContext, QObject* parent = nullptr);

    std::int64_t stars() const { return stars_; }
    bool submitting() const { return submitting_; }
    bool loading() const { return loading_; }

    QCoro::Task<> loadRating();
    // A tap on star n (1 to 5); ignored while a rating is being sent.
    QCoro::Task<> submitStars(std::int64_t stars);

signals:
    void changed();
    // The rating was accepted: the sheet closes.
    void closeRequested();

private:
    void failed();

    QPointer<NoticeSupportPort> port_;
    const texts::AppLocalizations& texts_;
    QPointer<QObject> messageContext_;
    std::int64_t stars_ = 0;
    bool submitting_ = false;
    bool loading_ = true;
};

} // namespace corvalin::community
