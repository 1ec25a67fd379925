#pragma once

class QCoreApplication;

// Qt's own dialogs and menus (the folder chooser, text field menus) speak Chinese like the
// rest of the program, whatever the system's language. Missing translation files leave
// them in English.
void loadQtTranslations(QCoreApplication& app);
