#pragma once
// The byte limits of the comment file, in one place. They are counted on the GBK form of a text
// (TruncateToBytes); SQLite enforces none of the declared CHAR(n) widths, so a limit is only what
// a writer cuts to.
//
// What the server says is stored whole: table and column names (MySQL allows 64 characters),
// column types, and table and column comments (1,024 characters for a column's, 2,048 for a
// table's). Cutting any of them would make the file disagree with the server: two long names
// sharing their first bytes would share rows, and a cut comment would read as a change.
namespace FileLimit {
// The database name the file documents, and its remark (DbInfo).
inline constexpr int DbName = 500;
inline constexpr int DbRemark = 500;
// A remark the user writes for a table in the remark dialog or with `zorlin-cli remark --table`.
// The row often holds the server's table comment, which may be 2,048 characters; a save of the
// dialog that only touched a word must not cut the rest away, so the limit takes the longest
// comment the server can give (2,048 characters of up to 4 bytes each).
inline constexpr int TableRemark = 2048 * 4;
// A view's remark (ViewInfo) is the user's alone, as the server keeps no comment for a view; it
// takes the table's limit so that the remark dialog behaves alike for both.
inline constexpr int ViewRemark = TableRemark;
// The length column, the key, identity and null marks, and the default value as text.
inline constexpr int FieldSize = 50;
inline constexpr int Mark = 10;
inline constexpr int Default = 500;
// Older versions cut the table and column names in FieldInfo to this; the synchronisation heals
// such names, and readers fall back to them while a file is not yet healed.
inline constexpr int OldFieldInfoName = 50;
// Older versions cut the server's table and column comments to this. A stored text that is exactly
// that cut of what the server says now is the server's text, not a remark or a change.
inline constexpr int OldComment = 500;
} // namespace FileLimit
