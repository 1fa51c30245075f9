// The window of ShowProgressWindow is the program's one progress dialog (Common.Dialogs.Progress): the title, a
// bar, the line that says the work waits for another program (lblWaiting), and Cancel (closing the window cancels
// too). Shown at once, even for a short piece of work: while it is open nothing else can change what the work will
// replace.
#pragma once

// Installs the dialog as the window of ShowProgressWindow (Common.ProgressWindow.h).
void InstallProgressWindowForm();
