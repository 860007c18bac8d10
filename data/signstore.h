#pragma once

// The reference of road signs and markings, when the bank has one (Znaki),
// read once: the bank does not change while the program runs.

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
    bool any();
    QList<Sign> all(); // in the data set's order, without pictures
    std::optional<Sign> find(citations::Kind kind, const QString &number);
    QByteArray picture(int id); // SVG bytes; empty without one
    // A question's text or explanation as HTML, each cited sign the bank holds a link.
    QString linked(const QString &text);
    // What was read goes: the bank changed under the program.
    void forget()
    {
        m_signs.reset();
        m_index.clear();
    }

private:
    void read();
    QString m_connection;
    std::optional<QList<Sign>> m_signs;
    QHash<QString, int> m_index; // "z3.27" / "r1.1" -> index in m_signs
};
