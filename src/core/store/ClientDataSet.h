#pragma once
// A detached copy of a whole query result: column names and all rows, read once.
#include <QList>
#include <QStringList>
#include <QVariant>

struct TClientDataSet {
    QStringList FieldNames;
    QList<QVariantList> Rows;

    int RecordCount() const { return int(Rows.size()); }
    // Column names are matched without regard to case, as SQL does.
    int FieldIndex(const QString& name) const
    {
        for (int i = 0; i < FieldNames.size(); ++i)
            if (FieldNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    QVariant Value(int row, const QString& name) const
    {
        const int c = FieldIndex(name);
        return c < 0 ? QVariant() : Rows.at(row).at(c);
    }
};
