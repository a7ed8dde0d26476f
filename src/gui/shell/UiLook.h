#pragma once
// Fonts and icons of the main window and its dialogs. Icons: the full-colour icons of the Adwaita theme that the
// system installs, with Qt's own standard icons where the theme is missing, and the few that
// the theme has no picture for drawn here.
#include <QFont>
#include <QIcon>
#include <QStyle>

// `name` is an icon name of the theme (e.g. "document-open").
QIcon ThemeIcon(const QString& name, QStyle::StandardPixmap fallback);
// The database node of the table list: a cylinder.
QIcon DatabaseIcon();
// The synchronise command: two arrows chasing each other round, in full colour (the theme's
// grey refresh arrows look like a disabled button).
QIcon SyncIcon();
// The ellipsis button of a file box: three dots.
QIcon EllipsisIcon();

// The Windows font the layout was drawn with, then the CJK fonts that stand in for it elsewhere.
enum class TUiFontFamily { YaHei, SimSun };
QFont UiFont(TUiFontFamily family, int pixelSize = 0);
