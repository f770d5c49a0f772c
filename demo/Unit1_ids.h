// Control identifiers of the demo window (GetDlgItem, WM_COMMAND). Kept
// clear of IDOK and IDCANCEL, which the dialog keys send.
#pragma once

namespace lockdemo::ids {

// The ids run without a gap or duplicate from 1001 to 1036, in the order of the rows in kControls.
// Layout::Find returns the first row with a given id, so a repeated value would hide the later
// control. WM_COMMAND carries the id in 16 bits, so values must stay below 65536.
constexpr int Label1 = 1001;
// Group box ids also serve as containerId in the rows of the controls inside them, where 0 means
// the window, so no control may have id 0.
constexpr int GroupBox1 = 1002;
constexpr int Button1 = 1003;
constexpr int Label10 = 1004;
constexpr int edt_coID = 1005;
constexpr int Button3 = 1006;
constexpr int BitBtn6 = 1007;
constexpr int cmdExit = 1008;
constexpr int GroupBox2 = 1009;
constexpr int Label13 = 1010;
constexpr int edt_LockNo = 1011;
constexpr int Label5 = 1012;
constexpr int Label9 = 1013;
constexpr int DateTimePicker1 = 1014;
constexpr int DateTimePicker2 = 1015;
constexpr int Label7 = 1016;
constexpr int edt_Dai = 1017;
constexpr int Label8 = 1018;
constexpr int Label4 = 1019;
constexpr int Label17 = 1020;
constexpr int edt_CardData = 1021;
constexpr int GroupBox3 = 1022;
constexpr int Label2 = 1023;
constexpr int Label3 = 1024;
constexpr int Label20 = 1025;
constexpr int GroupBox4 = 1026;
constexpr int BitBtn1 = 1027;
constexpr int BitBtn3 = 1028;
constexpr int BitBtn2 = 1029;
constexpr int BitBtn5 = 1030;
constexpr int BitBtn7 = 1031;
constexpr int BitBtn8 = 1032;
constexpr int BitBtn9 = 1033;
constexpr int Button2 = 1034;
constexpr int Label6 = 1035;
constexpr int Label14 = 1036;

}  // namespace lockdemo::ids
