#pragma once
// Finding a row of a table's list by its `name`, the first of a repeated name counting. The usual
// few dozen columns are searched one by one; a wide table gets a hash, which takes in the rows
// appended to the list since it was last asked. The list must outlive the index and never shrink.
#include <QHash>
#include <QList>
#include <QString>

template <typename T>
class TNameIndex {
public:
    explicit TNameIndex(const QList<T>& list) : m_list(&list) {}

    // The position of `name`, or -1.
    qsizetype Find(const QString& name)
    {
        if (m_list->size() <= kLinear) {
            for (qsizetype i = 0; i < m_list->size(); ++i)
                if (m_list->at(i).name == name)
                    return i;
            return -1;
        }
        for (; m_hashed < m_list->size(); ++m_hashed)
            if (!m_hash.contains(m_list->at(m_hashed).name))
                m_hash.insert(m_list->at(m_hashed).name, m_hashed);
        return m_hash.value(name, -1);
    }

private:
    static constexpr qsizetype kLinear = 48;
    const QList<T>* m_list;
    QHash<QString, qsizetype> m_hash;
    qsizetype m_hashed = 0;  // rows taken into the hash
};
