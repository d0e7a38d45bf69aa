/*
 * Records are stored packed: setField appends each value to one shared text and keeps a key index,
 * offset and length, while m_records holds the index of each record's first field. Record i's
 * fields therefore run up to the next record's start, or to the end of m_fields for the last one,
 * and readers scan just that range.
 */
#include "core/link/recordlist.h"

RecordList::RecordList(std::initializer_list<Record> records)
{
    for (const Record &record : records)
        append(record);
}

void RecordList::beginRecord()
{
    m_records.append(m_fields.size());
}

void RecordList::setField(const QString &key, const QString &value)
{
    // A field set before any beginRecord opens the first record.
    if (m_records.isEmpty())
        beginRecord();
    int k = m_keys.indexOf(key);
    if (k < 0) {
        k = m_keys.size();
        m_keys.append(key);
    }
    const Field field{k, m_text.size(), value.size()};
    m_text.append(value);
    // A repeated key replaces the record's earlier value.
    for (int f = m_records.last(); f < m_fields.size(); ++f) {
        if (m_fields.at(f).key == k) {
            m_fields[f] = field;
            return;
        }
    }
    m_fields.append(field);
}

void RecordList::append(const Record &record)
{
    beginRecord();
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        setField(it.key(), it.value());
}

QString RecordList::value(int i, int key) const
{
    if (i < 0 || i >= m_records.size() || key < 0)
        return QString();
    // With record starts {0, 3} and five fields, record 1 spans fields 3 and 4.
    const int end = i + 1 < m_records.size() ? m_records.at(i + 1) : m_fields.size();
    for (int f = m_records.at(i); f < end; ++f) {
        const Field &field = m_fields.at(f);
        if (field.key == key)
            return m_text.mid(field.begin, field.size);
    }
    return QString();
}

RecordList::Record RecordList::at(int i) const
{
    Record record;
    if (i < 0 || i >= m_records.size())
        return record;
    const int end = i + 1 < m_records.size() ? m_records.at(i + 1) : m_fields.size();
    for (int f = m_records.at(i); f < end; ++f) {
        const Field &field = m_fields.at(f);
        // The map orders fields by key name, not by the order they were set.
        record.insert(m_keys.at(field.key), m_text.mid(field.begin, field.size));
    }
    return record;
}

void RecordList::squeeze()
{
    m_text.squeeze();
    m_fields.squeeze();
    m_records.squeeze();
}
