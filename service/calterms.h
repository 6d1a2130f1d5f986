#pragma once
// Service files of the self-test window: the error terms of the calibration
// in force, one line per plan point and one block per calibration kind, and
// the raw readings of the four receivers in both directions over one
// two-port sweep. Nothing reads them back.
//
// Numbers are written as the Print statement writes them (a blank or the
// minus sign, the number, a blank); a term's real and imaginary parts follow
// each other directly and the next term starts at the next 14-column zone,
// at least one blank on (a full 14 when the text ends on a zone start).
#include <cstdint>
#include <functional>

#include "platform/textfile.h"

namespace service {

// The seven key lines and a block for each of Cal12Term, CalS21, CalS11S21
// and CalS11 that is set, in that order. twelveTermAlways: TavrinLink's
// export, the 12-term block whatever kind is in force and nothing else.
rt::TextWriter CalTermsLines(bool twelveTermAlways = false);

// The "Cal Terms" button: asks, refuses "No calibration!" without a plan,
// asks for the file in a Save dialog that starts in the data folder (made
// current) and writes CalTermsLines. A cancelled dialog or a failed write
// (its description shown, titled "Save Cal terms") calls hideWindow.
// TavrinLink's build asks its own question, starts in its own folder
// (RemoteDiagnostics().LogFolder) and writes the 12-term block whatever
// kind is in force.
void ExportCalTerms(const std::function<void()>& hideWindow);

// The fourteen header lines of the receiver capture.
void ReceiverDataHeader(rt::TextWriter& w);

// "YE", 500 ms, then confirm() (the prompt; the sweep starts when it
// returns), "A", and one line per point from ReadPointDiagnostics. False when
// a point did not arrive whole, its blocks were off their tone, or the reply
// did not frame: the lines read so far stay in w.
bool CaptureReceiverLines(rt::TextWriter& w, const std::function<void()>& confirm);

}  // namespace service
