#pragma once

// The reference of road signs and markings, when the bank has one (Znaki),
// and the fines of the codes' articles (Shtrafy), each read once: the bank
// does not change while the program runs.

#include "data/citations.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

class SignStore {
public:
    explicit SignStore(const QString &connection) : m_connection(connection) {}

    struct Sign {
        int id = 0;
        citations::Kind kind = citations::Kind::Sign;
        QString number, category, title, description;
    };
    // A fine: the article and parts as the data set writes them ("12.7 ч. 2"),
    // the offence, the penalty.
    struct Fine {
        QString article, text, penalty;
    };
    bool any();
    // Signs, markings or fines: what an explanation's links may open.
    bool anyLinks();
    // The fines of a key as citations::findArticles gives it, in the list's order.
    QList<Fine> fines(const QString &key);
    QList<Sign> all(); // in the data set's order, without pictures
    std::optional<Sign> find(citations::Kind kind, const QString &number);
    QByteArray picture(int id); // SVG bytes; empty without one
    // A question's text or explanation as HTML, each cited sign and article the bank holds a link.
    QString linked(const QString &text);
    // What was read goes: the bank changed under the program.
    void forget()
    {
        m_signs.reset();
        m_index.clear();
        m_fines.reset();
        m_fineIndex.clear();
    }

private:
    void read();
    void readFines();
    QString m_connection;
    std::optional<QList<Sign>> m_signs;
    QHash<QString, int> m_index; // "z3.27" / "r1.1" -> index in m_signs
    std::optional<QList<Fine>> m_fines;
    QHash<QString, QList<int>> m_fineIndex; // "12.7 ч. 2", "12.7" -> indexes in m_fines
};
