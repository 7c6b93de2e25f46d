/*
 * Encodes text as a byte-mode QR code at error-correction level M with libqrencode and returns its
 * module matrix as rows of '0' and '1'. terminal_qr draws those rows two to a line in half-block
 * characters, surrounded by a four-module light border.
 */
#include "class/qr.h"

#include <qrencode.h>

#include <memory>
#include <stdexcept>

namespace classroom {

std::vector<std::string> qr_rows(const std::string& text) {
  // QRcode_free is attached at once, so the code is freed on every return and throw. Version 0
  // lets the library choose the smallest version that fits the text.
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M), QRcode_free);
  if (!code) throw std::runtime_error("no QR code for " + text);
  std::vector<std::string> rows;
  for (int y = 0; y < code->width; ++y) {
    std::string row;
    // In libqrencode's data, the lowest bit of each byte marks a dark module; the other bits carry
    // other information and are masked off.
    for (int x = 0; x < code->width; ++x) row += (code->data[y * code->width + x] & 1) ? '1' : '0';
    rows.push_back(row);
  }
  return rows;
}

std::string terminal_qr(const std::string& text, bool colours) {
  constexpr int quiet = 4;
  const std::vector<std::string> rows = qr_rows(text);
  const int width = static_cast<int>(rows.size());
  // Everything outside the matrix reads as light, which draws the quiet zone and the half row left
  // over at the bottom. For example, width 21 gives 29 rows, drawn in 15 lines.
  const auto dark = [&](int y, int x) {
    return y >= 0 && y < width && x >= 0 && x < width && rows[y][x] == '1';
  };
  std::string lines;
  for (int y = -quiet; y < width + quiet; y += 2) {
    if (colours) lines += "\x1b[30;47m";
    for (int x = -quiet; x < width + quiet; ++x) {
      const bool top = dark(y, x);
      const bool bottom = dark(y + 1, x);
      // Upper and lower half blocks draw one dark module over a light one, or a light one over a
      // dark one. With `colours` the blocks are black on white; otherwise they take the terminal's
      // own colours.
      lines += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
    }
    if (colours) lines += "\x1b[0m";
    lines += '\n';
  }
  return lines;
}

}  // namespace classroom
