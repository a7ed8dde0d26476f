#pragma once
// The whole documented model of a comment file as JSON, for scripts and diffs: UTF-8, every
// object's keys in a fixed order, every list in a fixed order, nothing that changes between two
// readings of the same file (no time stamps), so the same file always gives the same bytes.
#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

// The model of the file open on `db`; with `table`, only that table (views, routines and the
// relations of other tables left out). Throws ZorlinError when the file cannot be read, or when
// `table` names no table of the file.
QByteArray DumpModelJson(QSqlDatabase db, const QString& table = {});
