#pragma once
// The main window's graphics output and information commands: File > Print
// Graphics, Save Graphics and Add Graphics Label, Help > Users Guide and
// About. Failures that the user would otherwise not see are said: a print
// that fails after the printer dialog ("Print Graphics"), a picture that was
// not saved ("Save Graphics"), a missing user guide ("Users Manual").
#include <string>

#include "platform/picture.h"

// The main window's picture-saving object (gdip), made as the first step of
// the start-up and kept for the run.
void CreatePictureSaver();
platform::cGdiPlus& Gdip();

void Printgraphics_Click();
void SaveGraphics_Click();
void AddGraphicsLabel_Click();  // the label window, modeless
void UsersGuide_Click();
void About_Click();

// The save dialog's filter, as the program gives it ("Bitmat" included).
inline constexpr char kSaveGraphicsFilter[] =
    "Bitmat (*.bmp)|*.bmp|PNG_files(*.png)|*.png|GIF_files(*.gif)|*.gif|TIF_files(*.tif)|*.tif|"
    "JPEG_files(*.jpg)|*.jpg|";
inline constexpr int kSaveGraphicsJpegQuality = 85;
inline constexpr char kUsersManual[] = "UsersManual.pdf";
