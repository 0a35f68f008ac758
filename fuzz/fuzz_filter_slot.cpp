// The name filters of the four lists with arbitrary text in their boxes, through
// the window's own before-open handlers (no server: the lists are not opened).
// Whatever the text, the statement stays the template's, word for word, and the
// text travels as the one bound value, coming back equal to the box's text (text
// the code page cannot carry as a carrier of it); text that cannot be sent at
// all (a NUL, half a character) is refused before anything is written.
//
// Input: the first byte chooses how the rest is read, 0 as UTF-8, else as
// UTF-16 (host order, lone surrogates included).

#include "app/Unit1.h"
#include "db/Exceptions.h"
#include "db/Win1250.h"
#include "widgets/AppShell.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct Filter {
    QLineEdit *edit;
    TZQuery *query;
    void (TForm1::*beforeOpen)(TZQuery &);
    QString statement; // the text sent for an empty box
};

TForm1 *g_form = nullptr;
std::vector<Filter> g_filters;

void Check(bool condition)
{
    if (!condition)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char *qtArgv[] = {(*argv)[0], nullptr};
    (void)argc;
    new TApplication(qtArgc, qtArgv); // lives as long as the process
    g_form = new TForm1;
    g_form->Timer1->stop();
    g_filters = {
        {g_form->Edit_partner_3, g_form->ZQuery_partner_3, &TForm1::ZQuery_partner_3BeforeOpen, {}},
        {g_form->Edit_partner_4, g_form->ZQuery_partner_4, &TForm1::ZQuery_partner_4BeforeOpen, {}},
        {g_form->Edit_tetel_3, g_form->ZQuery_tetel_3, &TForm1::ZQuery_tetel_3BeforeOpen, {}},
        {g_form->Edit_tetel_4, g_form->ZQuery_tetel_4, &TForm1::ZQuery_tetel_4BeforeOpen, {}},
    };
    for (Filter &f : g_filters) {
        f.edit->clear();
        (g_form->*f.beforeOpen)(*f.query);
        f.statement = f.query->SQL.Text();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    QString text;
    if (data[0] == 0) {
        text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    } else {
        text = QString(qsizetype((size - 1) / 2), Qt::Uninitialized);
        std::memcpy(text.data(), data + 1, size_t(text.size()) * 2);
    }

    for (Filter &f : g_filters) {
        f.edit->setText(text);
        const QString boxText = f.edit->text();
        const TParamValues before = f.query->Params;
        try {
            (g_form->*f.beforeOpen)(*f.query);
            Check(f.query->Params.size() == 1);
            Check(f.query->Params[0].has_value());
            Check(ExactText(*f.query->Params[0]) == boxText);
        } catch (const EEncodingError &e) {
            // Refused before the slot line was touched.
            Check(!e.Message().isEmpty());
            Check(f.query->Params == before);
        }
        Check(f.query->SQL.Text() == f.statement);
    }
    return 0;
}
