#pragma once
// The program's menu entries, in menu order, with their captions and guards,
// and the windows they and the main window's set-up buttons open.
#include "mainwindow/windowregistry.h"

class Form1;

// Fills the registry (emptied first): Form1::CreateWindows calls it once.
void RegisterProgramWindows(windows::Registry& registry, Form1& form);
