#pragma once
// Text helpers of every writer of the comment file: the byte-safe cut, blank trimming and the
// program's line break.
#include <QString>
#include <QStringView>
#include <string>

// Byte limits of the comment file are counted on the GBK (code page 936) form of a text: ASCII 1
// byte, a GBK character 2. A character GBK cannot hold is kept and counted by its GB18030 length
// (4 bytes), so nothing is ever replaced by "?".
int GbkByteLength(const QString& text);

// Longest prefix of `text` that fits in `maxBytes` bytes of that form, never splitting a character.
QString TruncateToBytes(const QString& text, int maxBytes);

// Removes blanks and control characters (every character up to U+0020, line breaks included)
// at both ends; what lies between them is kept as it is.
QString TrimBlanks(const QString& text);

// A memo's text with every line break as CR LF, the program's line break in stored texts.
QString CrLfText(const QString& text);
// The same text with bare line feeds, as the window's memos hold it.
QString LfText(const QString& text);

// Appends `text` to UTF-8 markup (HTML, or the XML of a Word document): &, < and > escaped, and "
// too when `escapeQuote`; line breaks (CR LF, CR or LF) as LF; tab kept, the other control
// characters dropped; a surrogate without its partner as "?", as QString::toUtf8 has it. The text
// goes straight into the output without a converted copy: an export writes hundreds of thousands
// of cells, and a std::string's appends are inline.
void AppendMarkupText(std::string& out, QStringView text, bool escapeQuote);
