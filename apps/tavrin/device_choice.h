#pragma once
// The one place that picks the USB device back end of the program.
//
// KX52_DEVICE=sim   the instrument simulator (screenshots, trying the program
//                   without hardware: everything above the link runs as on
//                   a real instrument); TavrinLink asks for several, one for
//                   each client that opens one: the first is the one Tavrin
//                   gets, instrument k answers to USB serial "KX5286A<k>"
//                   and has serial number 100 + k; the VexaSource
//                   generator simulator (Synthan's) is on the same bus;
//                   a simulated operator (simulator/operator.h) connects
//                   what each prompt asks for, and between prompts the
//                   device under test KX52_SIM_DUT names stands between the
//                   ports: thru, attenuator, bandpass (the default),
//                   lowpass or line
// KX52_DEVICE=demo  no device at all: the program goes into demo mode at
//                   start-up without asking about an instrument
// otherwise         the libftdi1 driver for a real FT240X
#include <string>

#include "simulator/operator.h"

namespace tavrin {
// Installs the back end chosen by the environment; returns its name.
std::string InstallDeviceFromEnvironment(int simulatedInstruments = 1);
// Sim mode's operator at the bench; nullptr in the other modes.
simulator::BenchOperator* SimulatedOperator();
}  // namespace tavrin
