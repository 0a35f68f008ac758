#include "app/Unit1.h"
#include "widgets/AppShell.h"

#include <QIcon>

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    // The file dialog and the standard buttons speak Hungarian as the window does.
    LoadQtTranslations(app);
    // The installed desktop entry and icon (packaging/); desktops match the
    // window to its entry by this name.
    TApplication::setDesktopFileName(QStringLiteral("hu.kavrosoftix.egyesit"));
    TApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("hu.kavrosoftix.egyesit")));
    TForm1 form;
    form.show();
    return app.exec();
}
