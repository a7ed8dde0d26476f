// The verbs of zorlin-cli as data. A new verb: write `int VerbX(const QStringList&)` in its
// *Verbs.cpp file, declare it in Verbs.h, and add its entry below in the order of the names.
#include "VerbTable.h"

#include "Verbs.h"

#include <algorithm>

namespace {
// The FILE positional shared by the entries that take a comment file. Each entry lists it where
// FILE stands in its usage line, which for gen is second, after STATEMENT. diff, profiles,
// sql2code and test-connection do not use it. It is defined above kVerbs because objects at
// namespace scope in one file are initialised in the order they are defined, and kVerbs copies
// this item while it is being built.
const TCliItem kFileArg{"FILE", "the comment file (*.zlnx)"};

// The server of sync and test-connection: a saved profile or the values one by one.
const QList<TCliItem> kConnectionOptions{
    {"--profile ALIAS", "connect with a saved profile (see `profiles`); not with the four below"},
    {"--host H", "the server's host name or address (default 127.0.0.1)"},
    {"--port P", "its TCP port, 1 to 65535 (default 3306)"},
    {"--database D", "the database (schema) to read"},
    {"--user U", "the user name (default root)"},
    {"--password-env VAR", "read the password from the environment variable VAR; without it a terminal is asked "
                           "without echo, and a pipe gives an empty password"},
};

// Takes more by value and returns a new list with the six connection items first, then the items
// of more in the order given. For example, sync passes --dry-run and --force and gets eight items,
// with --profile first and --force last. diff, sync and writeback build their options this way,
// while test-connection takes kConnectionOptions as it is. The function reads kConnectionOptions,
// so that list must already be built when kVerbs calls it during its own initialisation.
QList<TCliItem> connectionOptionsAnd(QList<TCliItem> more) { return kConnectionOptions + more; }

// Each entry holds, in this order, the verb's name, a usage line, a one-line summary, a longer
// description, the argument items, the option items, example command lines and the Verb function
// that runs it. The list as written is in name order, but nothing depends on that, because
// CliVerbs sorts a copy. Names must be unique, since FindCliVerb returns the first match. The
// texts state exit codes and output formats that have to agree with the verbs' code; for example,
// remarks says exit 1 even with --partial, matching rc in remarksImport.
const QList<TCliVerb> kVerbs{
    {"areas", "areas FILE [PREFIX NAME]", "lists the subject areas (tables sharing a prefix) or names one",
     "Prints one line per subject area, PREFIX<TAB>TABLES<TAB>NAME: a prefix such as sys_ or pms_ that at least "
     "three tables share (and not all of them), how many do, and the name given to its frame in the diagram. "
     "With PREFIX and NAME, names that frame (\"pms_ 商品\"); an empty NAME leaves the prefix alone. Exit 1 "
     "for a prefix no subject area has or a name longer than 40 characters.",
     {kFileArg, {"PREFIX NAME", "the subject area and the name its frame shows after the prefix"}},
     {},
     {"zorlin-cli areas mall.zlnx", "zorlin-cli areas mall.zlnx pms_ 商品"},
     VerbAreas},
    {"changes", "changes FILE [--last]", "prints the change log the synchronisations recorded",
     "Prints the changes each synchronisation recorded, newest run first, one line per change: "
     "TIME<TAB>KIND<TAB>TABLE<TAB>COLUMN<TAB>OLD<TAB>NEW, TIME as yyyy-MM-ddTHH:mm:ss. KIND is one of table-added, "
     "table-gone, table-comment, column-added, column-gone, type, nullable, key, identity, default, comment, "
     "column-detail (ON UPDATE, generated, INVISIBLE, character set, an empty default), table-options, "
     "index-added/-gone/-changed, check-added/-gone/-changed and trigger-added/-gone/-changed (COLUMN: the "
     "object's name), view-added/-gone/-changed (TABLE: the view), routine-added/-gone/-changed (TABLE: the "
     "routine, COLUMN: PROCEDURE or FUNCTION). OLD and NEW of an object are its definition. "
     "A file without a log prints nothing.",
     {kFileArg},
     {{"--last", "only the newest run"}},
     {"zorlin-cli changes shop.zlnx --last"},
     VerbChanges},
    {"class", "class FILE TABLE", "prints the table-as-class text of a table",
     "Prints the table-as-class text exactly as the main window shows it, CR LF after every line. "
     "Exit 1 for a table the file does not have.",
     {kFileArg, {"TABLE", "the table's name"}},
     {},
     {"zorlin-cli class shop.zlnx orders"},
     VerbClass},
    {"columns", "columns FILE TABLE", "prints the column grid of a table",
     "Prints the column grid's rows in grid order, tab-separated: 序号, 字段名, 类型, 是否自增, 是否主键, 可空, 缺省值, "
     "注释. A tab, CR, LF or backslash inside a value is written as \\t, \\r, \\n, \\\\. "
     "Exit 1 for a table the file does not have.",
     {kFileArg, {"TABLE", "the table's name"}},
     {},
     {"zorlin-cli columns shop.zlnx orders"},
     VerbColumns},
    {"coverage", "coverage FILE [--table NAME] [--min PERCENT]", "prints how much of the file is documented",
     "Prints one line per table in list order, NAME<TAB>DOCUMENTED<TAB>COLUMNS<TAB>PERCENT<TAB>yes|no (whether "
     "the table has a remark), then 总计<TAB>DOCUMENTED<TAB>COLUMNS<TAB>PERCENT. A column counts as documented "
     "when its remark is not blank. Exit 1 when the total is under --min, so a CI run fails.",
     {kFileArg},
     {{"--table NAME", "only this table"}, {"--min PERCENT", "fail (exit 1) below this share: 80, 80.5 or 80%"}},
     {"zorlin-cli coverage shop.zlnx --min 95"},
     VerbCoverage},
    {"diagram",
     "diagram FILE [--table NAME [--depth N]] [--no-inferred] [--compact | --columns] [--group prefix|none] --output OUT.svg|.png|.dot",
     "draws the relationship diagram with Graphviz",
     "Draws the relationship diagram of the whole database, or of one table and its neighbours: one box per "
     "table with its columns, one edge per relation, inferred links dashed, tables sharing a prefix framed. "
     "The extension of OUT chooses SVG, PNG or DOT; OUT is replaced only by a complete file. "
     "Ctrl-C stops the layout at once (exit 130, OUT left as it was).",
     {kFileArg},
     {{"--table NAME", "draw NAME and the tables around it"},
      {"--depth N", "with --table: how many links away, 0 to 99 (default 1)"},
      {"--no-inferred", "leave out the links inferred from column names"},
      {"--compact", "names and remarks only, one edge per pair of tables (the default above 300 tables)"},
      {"--columns", "columns in every box, also above 300 tables"},
      {"--group prefix|none", "frame tables that share a prefix (default), or not"},
      {"--output OUT", "the file to write: .svg, .png, .dot or .gv; - writes SVG to standard output"}},
     {"zorlin-cli diagram shop.zlnx --table orders --depth 2 --output orders.svg"},
     VerbDiagram},
    {"diff",
     "diff A B [--format text|md|json] [--remarks-only | --structure-only]   (A, B: FILE | --profile ALIAS | --host H [--port P] --database D [--user U] [--password-env VAR])",
     "compares two documented databases, each a comment file or a live server",
     "Prints what changed from A to B, one line per difference: KIND<TAB>TABLE<TAB>COLUMN<TAB>OLD<TAB>NEW, KIND in "
     "the words of `changes` (table-added, table-gone, table-comment, column-added, column-gone, type, nullable, key, "
     "identity, default, comment) plus remark, index-added, index-gone, index-changed, relation-added, relation-gone "
     "and relation-changed. A side is a comment file, or a server given by the connection options that stand together "
     "(an option the side already has starts the other side); a server is read by the synchronisation into a "
     "temporary comment file. Exit 0 when equal, 1 when they differ, 2 on wrong usage or when a side cannot be read.",
     {{"A", "the old side: a comment file, or connection options"}, {"B", "the new side: a comment file, or connection options"}},
     connectionOptionsAnd({{"--format text|md|json", "lines (default), a Markdown review comment with a section per table, or a JSON array"},
                           {"--remarks-only", "only the remarks that differ"},
                           {"--structure-only", "everything but the remarks"}}),
     {"zorlin-cli diff shop.zlnx --profile prod", "zorlin-cli diff last-month.zlnx shop.zlnx --remarks-only --format md",
      "zorlin-cli diff --profile test --profile prod --structure-only"},
     VerbDiff},
    {"dump", "dump FILE [--table NAME]", "prints the whole documented model as JSON",
     "Prints the database, its tables (kind, options, columns with their details, indexes, checks, triggers), "
     "views, routines and relations as one JSON document in UTF-8: keys in a fixed order, lists in a fixed order "
     "and no time stamps, so the same file always gives the same bytes. \"comment\" is what the server said at "
     "the last synchronisation (null when the file has no record of it), \"remark\" what the file holds. "
     "The format is described in docs/DUMP.md.",
     {kFileArg},
     {{"--table NAME", "only this table and its relations"}},
     {"zorlin-cli dump shop.zlnx > shop.json"},
     VerbDump},
    {"export", "export FILE --format html|rtf|pdf|md|docx [--table NAME] [--template T.docx] [--style grid|three-line] --output OUT",
     "writes the data-dictionary report as HTML, RTF, PDF, Markdown or Word",
     "Writes the report of all tables, or of one, exactly as the window's export commands write it, and prints "
     "OUT: N pages (OUT: N tables for Markdown and Word). A regular OUT is replaced only once the new file is complete; "
     "a link is followed; a FIFO or device is written in place. PDF needs no display. The Word document (.docx) "
     "has a cover, a table of contents, one Heading 1 per table, the columns as a Word table whose caption row "
     "repeats on every page, the table's indexes and relations, page numbers, and its styles in the document; the same file "
     "always gives the same bytes. Exit 1 when the file cannot be read, has no database name, the template cannot "
     "be used, or OUT cannot be written.",
     {kFileArg},
     {{"--format FORMAT", "html, rtf, pdf, md (markdown) or docx (word)"},
      {"--table NAME", "only this table"},
      {"--template T.docx", "docx: take the styles, page size and margins, header and footer of this Word document"},
      {"--style grid|three-line", "docx: ruled grid (default) or 三线表 (three rules, no vertical lines)"},
      {"--output OUT", "the file to write; - writes the report to standard output and the count to stderr"}},
     {"zorlin-cli export shop.zlnx --format pdf --output shop.pdf",
      "zorlin-cli export shop.zlnx --format md --output docs/shop.md",
      "zorlin-cli export shop.zlnx --format docx --style three-line --template company.docx --output shop.docx"},
     VerbExport},
    {"gen", "gen select|insert|update|delete FILE TABLE [--mark MARK=COL[,COL...]]... [--dataset NAME]",
     "prints a statement and its code as the code generator makes them",
     "Prints what the code generator's page produces for TABLE: the statement, a line --, then the code, "
     "with CR LF line breaks. Each --mark is applied in order, like ticking those columns and pressing the "
     "page's mark button; the pages offer select: select, where, none; insert: insert, none; update: update, "
     "where, none; delete: where, none.",
     {{"STATEMENT", "select, insert, update or delete"}, kFileArg, {"TABLE", "the table's name"}},
     {{"--mark MARK=COL[,COL...]", "give these columns this mark; repeatable"},
      {"--dataset NAME", "the data set named in the code (default AdoQuery1)"}},
     {"zorlin-cli gen update shop.zlnx user --mark where=id"},
     VerbGen},
    {"info", "info FILE", "prints the database name, its remark and the number of tables",
     "Prints three lines: the database name, the database remark and the number of tables. A tab, CR, LF or "
     "backslash inside a value is written as \\t, \\r, \\n, \\\\.",
     {kFileArg},
     {},
     {"zorlin-cli info shop.zlnx"},
     VerbInfo},
    {"lint", "lint FILE [--config C] [--format text|json] [--table NAME]",
     "checks the documented database against the documented rules",
     "Prints one finding per line, RULE<TAB>SEVERITY<TAB>TABLE<TAB>COLUMN<TAB>MESSAGE, then 共 N 项: 错误 E, 警告 W. "
     "Rules: table-remark, column-remark, remark-is-name, no-primary-key, nullable-unique, relation-without-index, "
     "type-mismatch, charset-mismatch, naming-style, wide-table, unrelated-table (off by default), deprecated-type. "
     "The configuration is INI: [rules] RULE=off|warning|error, [limits] wide-table=N, [exclude] tables= and "
     "columns= (comma-separated patterns with * and ?, a column as table.column). Exit 0 when no error finding "
     "remains, 1 when one does, 2 on wrong usage or when FILE or the configuration cannot be read. See docs/LINT.md.",
     {kFileArg},
     {{"--config C", "the rules' configuration (INI)"},
      {"--format text|json", "lines and a count (default), or a JSON array of {rule, severity, table, column, message}"},
      {"--table NAME", "only the findings of this table"}},
     {"zorlin-cli lint shop.zlnx", "zorlin-cli lint shop.zlnx --config lint.ini --format json"},
     VerbLint},
    {"new", "new FILE [--remark TEXT] [--force]", "creates a comment file",
     "Creates a comment file as the window's New command does; the database name is the file name without "
     "folder and extension. An existing FILE is refused unless --force is given.",
     {kFileArg},
     {{"--remark TEXT", "the database remark"}, {"--force", "replace an existing FILE"}},
     {"zorlin-cli new shop.zlnx --remark 网店"},
     VerbNew},
    {"profiles",
     "profiles [add ALIAS [--host H] [--port P] [--database D] [--user U] [--password-env VAR] | remove ALIAS]",
     "lists, adds or removes the connection profiles",
     "Without a subcommand, lists the saved connection profiles of DbSources.xml: alias, server, port, database, "
     "user, tab-separated, never the password. `add` adds a profile as the connection dialog's 添加 + 保存 do "
     "(defaults 127.0.0.1, 3306, root); `remove` removes the first profile with that alias, but never the last one.",
     {{"add ALIAS", "add a profile named ALIAS"}, {"remove ALIAS", "remove the profile named ALIAS"}},
     {{"--host H", "with add: the server's host name or address"},
      {"--port P", "with add: its TCP port, 1 to 65535"},
      {"--database D", "with add: the database"},
      {"--user U", "with add: the user name"},
      {"--password-env VAR", "with add: read the password from the environment variable VAR"}},
     {"zorlin-cli profiles add shop --host db.example.com --database shop --user docs --password-env SHOP_PW",
      "zorlin-cli profiles"},
     VerbProfiles},
    {"relations",
     "relations FILE [--table NAME] [--rejected] [--explain] | relations FILE add|remove|reject|unreject TABLE COLUMN REF_TABLE REF_COLUMN",
     "lists the relations between tables, adds or removes one of your own, rejects a wrong inferred one",
     "Prints one line per relation, TABLE<TAB>COLUMNS<TAB>REF_TABLE<TAB>REF_COLUMNS<TAB>KIND, KIND being declared "
     "(a foreign key the server declares), user (added by hand) or inferred (from the column names). "
     "`add` and `remove` manage the relations of your own; `reject` marks an inferred link as wrong so that it is "
     "no longer inferred, `unreject` takes that back. All of them stay across synchronisations.",
     {kFileArg,
      {"add|remove|reject|unreject", "add or remove a relation of your own, reject an inferred one or take that back"},
      {"TABLE COLUMN", "the column that refers"},
      {"REF_TABLE REF_COLUMN", "the column it refers to"}},
     {{"--table NAME", "only the relations that start or end at NAME"},
      {"--rejected", "list the rejected links instead, KIND rejected"},
      {"--explain", "a sixth field: the rule that inferred the link (tree, prefix, name, role, key, table-key, "
                    "key-suffix), or declared / user; for a rejected link the rule that would infer it, or none"}},
     {"zorlin-cli relations shop.zlnx --table orders --explain",
      "zorlin-cli relations shop.zlnx add orders customer_no customers no",
      "zorlin-cli relations shop.zlnx reject orders customer_id customers id"},
     VerbRelations},
    {"remark", "remark FILE [--table NAME] TEXT", "saves the database remark or a table's remark",
     "Saves TEXT as the database remark, or as the remark of a listed table, as the remark dialog does: blanks "
     "and control characters trimmed at both ends, cut to the byte limit of the file without splitting a "
     "character. An unknown table is refused.",
     {kFileArg, {"TEXT", "the remark"}},
     {{"--table NAME", "the table whose remark this is"}},
     {"zorlin-cli remark shop.zlnx --table orders 订单"},
     VerbRemark},
    {"remarks",
     "remarks export FILE --output R.xlsx|R.csv [--table NAME] | remarks import FILE R.xlsx|R.csv [--dry-run] [--partial] [--force]",
     "exports the remarks as a spreadsheet and imports them back",
     "export writes one row per table remark and per column (表名, 字段名, 类型, 可空, 缺省值, 服务器注释, 备注, "
     "and the remark as exported in a hidden column 导出时备注): .xlsx with the header frozen and only 备注 "
     "unlocked, or CSV in UTF-8 with BOM for any other name (a text that starts like a formula, with =, +, -, @ "
     "or a tab, behind an apostrophe, so that no spreadsheet runs it); it prints OUT: N rows. import reads an .xlsx or a "
     "CSV (UTF-8 with or without BOM, UTF-16, or GB18030/GBK; the encoding is reported on stderr), prints every "
     "change as TABLE<TAB>COLUMN<TAB>OLD<TAB>NEW (COLUMN empty for a table's remark) and writes them in one "
     "transaction. A row that names a table or column the file does not know never creates anything: such rows "
     "are listed on stderr and nothing is written unless --partial (exit 1 either way). A remark changed in the "
     "file since the export and in the sheet too is a conflict, listed on stderr and left as the file has it "
     "(exit 1) unless --force; one the sheet left as exported keeps the file's newer text. An unchanged export "
     "imports as no change.",
     {{"export|import", "what to do"}, kFileArg, {"R.xlsx|R.csv", "the spreadsheet to write or read"}},
     {{"--output OUT", "export: the file to write; .xlsx writes a workbook, any other name CSV"},
      {"--table NAME", "export: only this table"},
      {"--dry-run", "import: print the changes, write nothing"},
      {"--partial", "import: write the known rows although others name unknown tables or columns"},
      {"--force", "import: write the sheet's remark over one changed in the file since the export"}},
     {"zorlin-cli remarks export shop.zlnx --output shop-remarks.xlsx",
      "zorlin-cli remarks import shop.zlnx shop-remarks.xlsx --dry-run"},
     VerbRemarks},
    {"sql2code", "sql2code [--dataset NAME] < SQL", "turns SQL lines into one code assignment",
     "Reads SQL lines from standard input and prints them as one code assignment to NAME.Sql.Text.",
     {},
     {{"--dataset NAME", "the data set named in the code (default AdoQuery1)"}},
     {"printf 'select *\\nfrom orders\\n' | zorlin-cli sql2code"},
     VerbSql2Code},
    {"suggest", "suggest FILE [--table NAME] [--from OTHER.zlnx]... [--glossary G.csv] [--apply]",
     "suggests remarks for blank columns from same-named columns",
     "For every column without a remark, suggests the remark that columns of the same name (letter case aside) "
     "carry elsewhere in the file, the most frequent winning; when the file knows none, the other files given "
     "with --from are asked in order, then the glossary. Prints TABLE<TAB>COLUMN<TAB>SUGGESTION<TAB>SOURCE<TAB>"
     "COUNT, SOURCE being file, glossary or the other file's name; a tie prints SOURCE conflict and the "
     "candidates joined by \" / \". --apply writes every suggestion but the conflicts into the remarks that are "
     "still blank, in one transaction, and prints what it wrote.",
     {kFileArg},
     {{"--table NAME", "only the columns of this table"},
      {"--from OTHER.zlnx", "another comment file to ask; may be given several times"},
      {"--glossary G.csv", "a CSV of name,remark lines, asked last"},
      {"--apply", "write the suggestions"}},
     {"zorlin-cli suggest shop.zlnx --glossary glossary.csv", "zorlin-cli suggest shop.zlnx --apply"},
     VerbSuggest},
    {"sync", "sync FILE (--profile ALIAS | --host H --port P --database D --user U) [--password-env VAR] [--dry-run] [--force]",
     "fills the comment file from a server's information_schema",
     "The same run as the window's 同步: new tables and columns are added, the structure of known ones refreshed, "
     "your remarks kept, and what changed recorded in the file's change log. Progress goes to stderr, the last "
     "message and a summary of the changes to stdout. Exit 0 on success, 1 on a failure, 130 after Ctrl-C "
     "(the tables finished so far are kept). A file that documents a database of another name is refused "
     "unless --force is given.",
     {kFileArg},
     connectionOptionsAnd({{"--dry-run", "compare only: print the changes a run would make, write nothing"},
                           {"--force", "synchronise also from a database of another name than the file's"}}),
     {"zorlin-cli sync shop.zlnx --profile shop",
      "zorlin-cli sync shop.zlnx --host 127.0.0.1 --port 3306 --database shop --user root --password-env PW --dry-run"},
     VerbSync},
    {"tables", "tables FILE [--search TEXT]", "lists the tables with their remarks",
     "Prints one line per listed table in list order (name, a tab, remark), then the count line 表数量: N as the "
     "window shows it.",
     {kFileArg},
     {{"--search TEXT", "only tables whose name or remark matches, as the search box does (% and _ are wildcards)"}},
     {"zorlin-cli tables shop.zlnx --search order"},
     VerbTables},
    {"test-connection",
     "test-connection (--profile ALIAS | [--host H] [--port P] [--database D] [--user U]) [--password-env VAR]",
     "tests a connection to a server",
     "Connects like the connection dialog's 测试数据库连接: prints 数据库连接成功! and exits 0, or "
     "Error:数据库连接失败! and exits 1 with the reason on stderr.",
     {},
     kConnectionOptions,
     {"zorlin-cli test-connection --profile shop"},
     VerbTestConnection},
    {"writeback",
     "writeback FILE (--profile ALIAS | --host H --port P --database D --user U) [--password-env VAR] [--table NAME]... "
     "[--output OUT.sql] [--clear-blank] [--apply]",
     "writes the file's remarks back to the server as column and table comments",
     "Reads the current definition of every table concerned from the server and writes one ALTER TABLE per table "
     "whose comments differ from the remarks: each MODIFY COLUMN restates the column exactly as the server has it "
     "(type, character set, NULL, DEFAULT, ON UPDATE, AUTO_INCREMENT, generated expression, INVISIBLE) with the new "
     "COMMENT, and asks for an in-place change (ALGORITHM=INSTANT or INPLACE, LOCK=NONE). Columns the file does not "
     "know or that changed on the server since the last synchronisation, remarks the server cannot hold whole "
     "(too long, 4-byte characters) and blank remarks are left out and listed on stderr. The script goes to stdout "
     "or OUT; without --apply nothing on the server changes. --apply runs the statements one by one, stops at the "
     "first error with the server's text (exit 1), then synchronises the file so its change log records the "
     "comments; Ctrl-C stops before the next statement (exit 130).",
     {kFileArg},
     connectionOptionsAnd({{"--table NAME", "only this table (repeatable)"},
                           {"--output OUT.sql", "write the script to OUT.sql instead of stdout"},
                           {"--clear-blank", "let a blank remark erase the server's comment"},
                           {"--apply", "run the statements on the server, then synchronise the file"}}),
     {"zorlin-cli writeback shop.zlnx --profile shop --output shop-comments.sql",
      "zorlin-cli writeback shop.zlnx --profile shop --apply"},
     VerbWriteBack},
};
} // namespace

// Returns the verbs sorted by name. The list is built once, on the first call, and kept in a
// function-local static; the language guarantees that this initialisation runs only once, even
// when several threads call at the same moment. The returned reference, and every pointer into it
// such as those FindCliVerb hands out, stay valid until the program ends. Callers only ever see
// this sorted copy, so the order of the entries in kVerbs does not matter to them.
const QList<TCliVerb>& CliVerbs()
{
    // The lambda is called at once and its result initialises sorted. It reads kVerbs, the list
    // defined above in this file.
    static const QList<TCliVerb> sorted = [] {
        // The copy leaves kVerbs in its written order; only the copy is sorted.
        QList<TCliVerb> verbs = kVerbs;
        // qstrcmp compares the name strings byte by byte, so the order follows the character codes
        // with letter case counted. A name sorts before any longer name it begins, so "remark"
        // comes before "remarks", and "tables" comes before "test-connection" because 'a' precedes
        // 'e'. std::sort is not stable, so two entries with the same name could end up in either
        // order.
        std::sort(verbs.begin(), verbs.end(), [](const TCliVerb& a, const TCliVerb& b) { return qstrcmp(a.name, b.name) < 0; });
        // The sorted list becomes the value of sorted, and this lambda does not run again.
        return verbs;
    }();
    // Callers get a reference, not a copy, so iterating over it, as FindCliVerb does, copies no
    // list.
    return sorted;
}

// Finds the entry whose name equals name exactly, letter case included. "sync" finds the sync
// entry, while "Sync", " sync" or an empty string find nothing and give nullptr, which the caller
// must check before use. The result points into the static list of CliVerbs, so it can be kept for
// the rest of the run. The search is linear over twenty-three entries. If a name were duplicated,
// the entry that sorted first would win.
const TCliVerb* FindCliVerb(const QString& name)
{
    // QLatin1String is a view over the name's bytes, so no QString is built for each entry. Every
    // name here is plain ASCII, so reading the bytes as Latin-1 matches them exactly.
    for (const TCliVerb& v : CliVerbs())
        if (name == QLatin1String(v.name))
            return &v;
    // nullptr is the only result for an unknown name; no exception is thrown here.
    return nullptr;
}
