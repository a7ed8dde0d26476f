#pragma once
// Qt's own texts (message-box buttons, file dialogs, the print preview) in Chinese, whatever the
// system's locale: the program speaks Chinese throughout.
class QCoreApplication;

// Loads Qt's Chinese catalogue and makes Chinese the default locale. Returns false when the
// catalogue is not installed; the program then runs with Qt's English texts.
bool InstallChineseTranslations(QCoreApplication& app);
