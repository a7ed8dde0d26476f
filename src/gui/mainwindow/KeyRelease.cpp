/*
 * Remembers the last wanted key pressed and its control, and calls the release action only when
 * that same key is released in that same control; events still reach the control.
 */
#include "mainwindow/KeyRelease.h"

#include <QKeyEvent>

TKeyReleaseWatch::TKeyReleaseWatch(QObject* parent, std::function<bool(QObject*, int)> wanted,
                                   std::function<void(QObject*, int)> released)
    : QObject(parent), m_wanted(std::move(wanted)), m_released(std::move(released))
{
}

bool TKeyReleaseWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->isAutoRepeat() || !m_wanted(watched, key->key()))
        return false;
    if (event->type() == QEvent::KeyPress) {
        m_pressedIn = watched;
        m_pressed = key->key();
    } else if (m_pressedIn == watched && m_pressed == key->key()) {
        m_pressedIn = nullptr;
        m_pressed = 0;
        m_released(watched, key->key());
    }
    return false;
}

bool IsEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }
