#pragma once

#include <QDialog>
#include <QStringList>
#include <optional>

class QLabel;
class QPushButton;
class QRadioButton;

// The category of the learner's licence, chosen once at the first start in
// the per-user folder and again from the user list's menu: one radio button
// per installed bank ("Категории A, B, M", "Категории C, D"), OK and Cancel.
class TdlgKategoriya : public QDialog {
    Q_OBJECT
public:
    TdlgKategoriya(QWidget *owner, const QStringList &categories, const QString &current);

    QLabel *laKategoriya;
    QList<QRadioButton *> rbKategoriya; // in the order of categories
    QPushButton *buOk;
    QPushButton *buCancel;

    QString chosen() const;

    // Runs the dialog; the category chosen, or nullopt for Cancel.
    static std::optional<QString> ask(QWidget *owner, const QStringList &categories, const QString &current);

private:
    QStringList m_categories;
};
