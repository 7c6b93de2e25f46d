#ifndef CLASS_QR_H
#define CLASS_QR_H

#include <string>
#include <vector>

// The QR code of an address (libqrencode), for the board to draw and the
// terminal to show.
namespace classroom {

// Its modules, a string a row, '1' dark and '0' light, without the quiet
// zone around it.
std::vector<std::string> qr_rows(const std::string& text);

// The code as text for a terminal: two rows of modules a line in half
// blocks (dark where the block is), with a quiet zone of four modules;
// `colours` frames it in black on white for a terminal of any colours.
std::string terminal_qr(const std::string& text, bool colours);

}  // namespace classroom

#endif
