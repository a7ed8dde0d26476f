/*
 * Builds a fixed-size white about box by hand. Every widget sits at absolute pixel coordinates,
 * and the three icons are painted at run time into transparent pixmaps rather than loaded. The
 * link label gets its behaviour through the dialog's eventFilter: entering and leaving change its
 * colour and underline, and a left click released inside it opens the maker's page. The box
 * deletes itself when closed and centres itself on the primary screen's available area.
 */
#include "shell/About.h"

#include "shell/AppInfo.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

namespace {

// The form's font: 微软雅黑 at 12 px, with the CJK faces Linux desktops carry as fallbacks.
QFont formFont()
{
    // Faces are tried in list order; the face's Chinese and English names both appear, so either
    // spelling finds it.
    QFont f;
    f.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
                   QStringLiteral("WenQuanYi Micro Hei")});
    // A pixel size, not a point size, keeps the text the same height at any DPI, matching the
    // fixed pixel geometry below.
    f.setPixelSize(12);
    return f;
}

void setTextColor(QWidget* w, const QColor& color)
{
    // Both roles are set because labels draw with WindowText while line edits draw with Text.
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    w->setPalette(p);
}

// A transparent w × h picture drawn by `paint` with a smoothed pen.
template <typename Paint>
QPixmap drawn(int w, int h, Paint paint)
{
    QPixmap pm(w, h);
    // A new QPixmap's contents are undefined, so it is cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return pm;
}

// A closed envelope: the mail contact.
QPixmap envelopeIcon()
{
    return drawn(16, 16, [](QPainter& p) {
        p.setPen(QPen(QColor(0x2B, 0x57, 0x9A), 1));
        p.setBrush(QColor(0xE8, 0xF0, 0xFB));
        // Half-pixel coordinates put a one-pixel pen on pixel centres, so antialiased edges stay
        // crisp: 1.5 to 14.5 strokes pixels 1 through 14.
        p.drawRect(QRectF(1.5, 3.5, 13, 9));
        // The flap runs from both top corners down to the centre point (8, 9).
        p.drawPolyline(QPolygonF({QPointF(1.5, 3.5), QPointF(8, 9), QPointF(14.5, 3.5)}));
    });
}

// Two speech bubbles: the users' forum.
QPixmap forumPicture()
{
    return drawn(25, 27, [](QPainter& p) {
        auto bubble = [&](const QRectF& r, const QColor& fill, bool tailLeft) {
            // The rounded body and the triangular tail are united into one path, so a single
            // outline goes around both with no seam where they meet.
            QPainterPath path;
            path.addRoundedRect(r, 4, 4);
            // The tail starts 4 px in from the chosen side. For the first bubble that is x = 5.5:
            // the tail leaves at y 12.5, its tip reaches (2.5, 17.5), and it returns at x 10.5.
            const qreal x = tailLeft ? r.left() + 4 : r.right() - 4;
            QPainterPath tail;
            tail.moveTo(x, r.bottom() - 1);
            tail.lineTo(x + (tailLeft ? -3 : 3), r.bottom() + 4);
            tail.lineTo(x + (tailLeft ? 5 : -5), r.bottom() - 1);
            tail.closeSubpath();
            // darker(140) outlines each bubble in a deeper shade of its own fill.
            p.setPen(QPen(fill.darker(140), 1));
            p.setBrush(fill);
            p.drawPath(path.united(tail));
        };
        bubble(QRectF(1.5, 2.5, 16, 11), QColor(0x4C, 0x9A, 0xE8), true);
        // Painted second, the right-tailed bubble overlaps the first bubble's lower right and ends
        // at y 25.5, within the 27 px height.
        bubble(QRectF(7.5, 11.5, 16, 10), QColor(0x7A, 0xC9, 0x43), false);
    });
}

// A globe: the web page.
QPixmap globeIcon()
{
    return drawn(16, 16, [](QPainter& p) {
        p.setPen(QPen(QColor(0x1F, 0x6F, 0xB5), 1));
        p.setBrush(QColor(0xD6, 0xEA, 0xFA));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::NoBrush);
        // The narrow inner ellipse and the two lines form a meridian, the equator and the axis
        // inside the outer circle.
        p.drawEllipse(QRectF(5, 1.5, 6, 13));
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        p.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
    });
}

QLabel* picture(QWidget* parent, const char* name, const QRect& geometry, const QPixmap& pm)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    // Top-left alignment pins the pixmap to the label's corner when the label is larger, as with
    // Image2's 20 × 18 holding a 16 × 16 icon.
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setPixmap(pm);
    return l;
}

QLabel* label(QWidget* parent, const char* name, const QRect& geometry, const QString& text, const QColor& color)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    setTextColor(l, color);
    return l;
}

// A contact the user may select and copy but not change; Tab passes it by.
QLineEdit* contactField(QWidget* parent, const char* name, const QRect& geometry, const QString& text)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(geometry);
    e->setReadOnly(true);
    e->setFrame(false);
    // ClickFocus keeps the field out of the Tab order, yet a click still lets the user select and
    // copy its text.
    e->setFocusPolicy(Qt::ClickFocus);
    e->setTextMargins(0, 0, 0, 0);
    QPalette p = e->palette();
    // A white Base matches the dialog's white Window, so the frameless field shows no box.
    p.setColor(QPalette::Base, Qt::white);
    e->setPalette(p);
    return e;
}

} // namespace

QString TfrmAbout::MakerUrl() { return QStringLiteral("https://www.example.com/zorlin/"); }

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    // The box must be created with new, and no pointer to it may be used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("关于"));
    setFont(formFont());
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    // Without auto-fill, the white Window colour set above would not be painted behind the
    // widgets.
    setAutoFillBackground(true);
    // 414 × 252 outside with the usual frame and title bar of that desktop.
    setFixedSize(398, 213);

    Label6 = label(this, "Label6", {21, 16, 100, 17}, QStringLiteral("数据字典助手"), Qt::blue);
    Label1 = label(this, "Label1", {133, 16, 172, 17}, kAppTitle, Qt::red);
    Label2 = label(this, "Label2", {125, 44, 237, 17}, QStringLiteral("设计与开发: Zorlin 开发组 (2016.8.9)"), Qt::black);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(29, 80, 369, 1);
    // One pixel high, a styled HLine would draw nothing; the rule is the bevel's shadow colour.
    QPalette rule = Bevel1->palette();
    rule.setColor(QPalette::Window, QColor(0xA0, 0xA0, 0xA0));
    Bevel1->setPalette(rule);
    Bevel1->setAutoFillBackground(true);

    Image2 = picture(this, "Image2", {64, 86, 20, 18}, envelopeIcon());
    Edit1 = contactField(this, "Edit1", {97, 88, 121, 17}, QStringLiteral("zorlin@example.com"));
    Image1 = picture(this, "Image1", {58, 107, 25, 27}, forumPicture());
    Edit2 = contactField(this, "Edit2", {97, 112, 161, 17}, QStringLiteral("bbs.example.com/zorlin"));
    Image3 = picture(this, "Image3", {64, 139, 16, 16}, globeIcon());

    LabelURL = label(this, "LabelURL", {97, 138, 227, 17}, QStringLiteral("Zorlin 开发组 www.example.com"), Qt::blue);
    LabelURL->setCursor(Qt::PointingHandCursor);
    // Routes the label's enter, leave and mouse events to eventFilter, since a QLabel has no click
    // signal.
    LabelURL->installEventFilter(this);

    SpeedButton1 = new QPushButton(QStringLiteral("关闭"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(144, 172, 113, 33);
    // accept() closes the box, and WA_DeleteOnClose then frees it.
    connect(SpeedButton1, &QPushButton::clicked, this, &QDialog::accept);

    // Without a primary screen the window system's default placement stands. Otherwise the
    // top-left corner is set half the box's size, 199 × 106, above and left of the centre.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TfrmAbout::LabelURLClick()
{
    // Whether a browser came up is the desktop's business; the box stays open either way.
    QDesktopServices::openUrl(QUrl(MakerUrl()));
}

void TfrmAbout::LabelURLMouseEnter()
{
    setTextColor(LabelURL, Qt::red);
    // The label's current font is changed rather than replaced, so only the underline differs from
    // formFont.
    QFont f = LabelURL->font();
    f.setUnderline(true);
    LabelURL->setFont(f);
}

void TfrmAbout::LabelURLMouseLeave()
{
    setTextColor(LabelURL, Qt::blue);
    QFont f = LabelURL->font();
    f.setUnderline(false);
    LabelURL->setFont(f);
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event)
{
    // Events of every other watched object go to the base class unchanged.
    if (watched == LabelURL) {
        switch (event->type()) {
        case QEvent::Enter:
            LabelURLMouseEnter();
            break;
        case QEvent::Leave:
            LabelURLMouseLeave();
            break;
        case QEvent::MouseButtonPress:
            // Taken here so that the release comes back to the link rather than to the box.
            return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            // The position is local to the label, so a release dragged outside it opens nothing,
            // as with a push button.
            if (me->button() == Qt::LeftButton && LabelURL->rect().contains(me->position().toPoint())) {
                LabelURLClick();
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
