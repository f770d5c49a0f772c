// lockdemo: shows how a front-desk program drives the card encoder through
// Zamrel.dll. One window; every button calls one function of the library.
#include <windows.h>

#include "Unit1.h"
#include "application.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    if (!Application.Initialize(instance)) return 1;
    Application.SetTitle(L"感应卡Demo演示系统");
    static TForm1 form;
    Form1 = &form;
    if (!Form1->Create(instance, Application.Handle())) return 1;
    return Application.Run(Form1->Handle);
}
