#pragma once

#include <QWidget>

// The card shown while the data module opens the database.
class TwSplash : public QWidget {
    Q_OBJECT
public:
    explicit TwSplash(QWidget *parent = nullptr);

    // The program icon: a traffic light with its green lamp lit.
    static QPixmap programIcon();

protected:
    void paintEvent(QPaintEvent *event) override;
};
