#pragma once

// The rating sheet: five stars that send the user's rating of the speed with one tap.
// "rating-dialog" holds "rating-close-button", "rating-loading" (while the stored rating
// loads), "rating-star-1" .. "rating-star-5" and "rating-progress" (while a rating is sent).

#include <QWidget>

#include <memory>

namespace corvalin::community {

class NoticeSupportPort;
class RatingState;

class RatingDialog : public QWidget {
    Q_OBJECT

public:
    explicit RatingDialog(QWidget* parent = nullptr);
    ~RatingDialog() override;
    RatingState* state() const { return state_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void refresh();

    std::unique_ptr<NoticeSupportPort> ownedPort_;
    RatingState* state_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* stars_ = nullptr;
    QWidget* progress_ = nullptr;
    QWidget* close_ = nullptr;
    bool started_ = false;
};

// Opens the rating sheet over the window of `context` (the profile's "Rate the speed").
void openRatingDialog(QWidget* context);

} // namespace corvalin::community
