#pragma once
// The recent-files component: the list of MRUList.h plus its entries in a menu. The entries stand
// directly after an anchor action (normally hidden) of the menu, below a separator of their own;
// every change of the list rebuilds them once.
#include "shell/MRUList.h"

#include <QAction>
#include <QList>
#include <QObject>
#include <QPointer>

class QMenu;

class TMRUFiles : public QObject {
    Q_OBJECT
public:
    explicit TMRUFiles(QObject* parent = nullptr);

    // The anchor; its menu is the one the entries go into.
    void SetMenuItem(QAction* anchor);
    QAction* MenuItem() const { return m_anchor; }

    void SetMaxEntries(int n) { m_list.MaxEntries = n; }
    int MaxEntries() const { return m_list.MaxEntries; }
    void SetPrefix(const QString& prefix) { m_list.Prefix = prefix; }
    bool Numbered = true;
    bool FullPath = true;

    const QStringList& Items() const { return m_list.Items(); }

    // False when the list stays as it was.
    bool Add(const QString& fileName);
    void Clear();
    bool Remove(const QString& fileName);
    void LoadFromIni(const QString& iniFileName, const QString& section);
    // Throws ZorlinError naming the file when it cannot be written; list and menu keep the change.
    void SaveToIni(const QString& iniFileName, const QString& section) const;

signals:
    // An entry was chosen in the menu.
    void Click(const QString& fileName);

private:
    void rebuild();
    QMenu* menu() const;

    TMRUList m_list;
    // Guarded: the menu, and with it these actions, may go before this component does.
    QPointer<QAction> m_anchor;
    QList<QPointer<QAction>> m_inserted;
};
