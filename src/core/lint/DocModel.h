#pragma once
// The documented database as the checks (`lint`) and the comparison (`diff`) see it: every table
// and column with its structure, the user's remarks and the server's comments as the last
// synchronisation recorded them, the relations and the indexes. Tables and columns the server no
// longer has (marked gone by a synchronisation) are left out: they are not part of the database.
#include "relations/Relations.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

struct TDocColumn {
    QString Name;
    QString Type;      // FieldType: the full column type as the server reports it
    QString DataType;  // DATA_TYPE: the bare type name
    QString Null;      // WriteNull as stored ("null" / "not null")
    QString Key;       // IsPK as stored
    QString Identity;  // IsIdent as stored
    QString Default;   // DefValue as stored
    QString Remark;    // FieldComment: the user's remark
    std::optional<QString> ServerComment;  // what the server said at the last synchronisation
    QString Charset;   // only where it differs from the table's; empty when the file does not say
    QString Collation;
    // ON UPDATE, generated, INVISIBLE, its own character set, an empty-string default: as the
    // change log words them; empty for a plain column or a file that does not say
    QString Detail;

    bool IsNullable() const;
    bool IsKey() const { return !Key.trimmed().isEmpty(); }
};

struct TDocIndex {
    QString Name;
    bool Unique = false;
    QString Kind;          // BTREE, HASH, FULLTEXT, SPATIAL
    QStringList Columns;   // in key order
    QString Text;          // the whole definition as the change log words it ("UNIQUE BTREE (code(10))")
};

struct TDocTable {
    QString Name;
    QString Remark;  // TableComment: the user's remark
    std::optional<QString> ServerComment;
    QString Kind;     // "table" or "sequence"; empty when the file does not say
    QString Charset;  // empty when the file does not say
    QString Collation;
    QString Options;  // engine, character set, row format, partitions…; empty when the file does not say
    QList<TDocColumn> Columns;  // in FieldOrderNum order
    QList<TDocIndex> Indexes;

    const TDocColumn* FindColumn(const QString& name) const;
    bool IsSequence() const { return Kind == QLatin1String("sequence"); }
};

struct TDocModel {
    QString Database;  // DbInfo.FormDB
    QString Remark;    // DbInfo.DBComment
    QList<TDocTable> Tables;  // in name order
    QList<TRelation> Relations;  // declared and user relations, then (when read) inferred ones
    // The file holds what a synchronisation that reads indexes, character sets, table options and
    // column details stores; before such a run the checks that need them cannot judge.
    bool HasIndexes = false;
    bool HasCharsets = false;
    QString ServerVersion;  // the documented server's version when the file records it

    const TDocTable* Find(const QString& name) const;
};

// Reads the file open on `db`. Throws ZorlinError when it cannot be read.
TDocModel ReadDocModel(QSqlDatabase db, bool withInferred = true);
