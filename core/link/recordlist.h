#pragma once

#include <QMap>
#include <QString>
#include <QVector>

#include <initializer_list>

// The TV's file list or app list: records of named texts ("name", "size", ...),
// in the order the TV sent them. A list may hold ten thousand records, so they
// are kept packed: every text in one shared buffer, each field three numbers,
// the key names once. Copies share the data until one of them changes.
class RecordList
{
public:
    using Record = QMap<QString, QString>;

    RecordList() = default;
    RecordList(std::initializer_list<Record> records);

    int size() const { return m_records.size(); }
    bool isEmpty() const { return m_records.isEmpty(); }

    // Starts a record; the fields set next belong to it.
    void beginRecord();
    // A field of the record begun last (the last value of a key counts).
    void setField(const QString &key, const QString &value);
    void append(const Record &record);

    // The index of a key for value(), or -1 when no record has it.
    int keyIndex(const QString &key) const { return m_keys.indexOf(key); }
    // Record i's text under a key index; empty when the record lacks it.
    QString value(int i, int key) const;
    QString value(int i, const QString &key) const { return value(i, keyIndex(key)); }
    // Record i as a map of its fields.
    Record at(int i) const;
    Record first() const { return at(0); }
    Record last() const { return at(size() - 1); }

    // Iterates the records as maps (for the few readers that want them so).
    class const_iterator
    {
    public:
        const_iterator(const RecordList *list, int i) : m_list(list), m_i(i) {}
        Record operator*() const { return m_list->at(m_i); }
        const_iterator &operator++()
        {
            ++m_i;
            return *this;
        }
        bool operator!=(const const_iterator &other) const { return m_i != other.m_i; }

    private:
        const RecordList *m_list;
        int m_i;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    // Gives back what growing left unused.
    void squeeze();

private:
    struct Field
    {
        int key;
        int begin; // in m_text
        int size;
    };

    QStringList m_keys;
    QString m_text;
    QVector<Field> m_fields;
    QVector<int> m_records; // each record's first field
};
