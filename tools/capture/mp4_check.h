#pragma once
// Whether a file ffmpeg has made is a whole MP4: ffmpeg can end with 0 after its trailer failed (a
// full disk), and then the file lacks its index.
#include <string>

// Empty when the file at path is a whole MP4 as far as its top-level boxes tell: an ftyp box first,
// a moov box (the index) and an mdat box (the data), every box within the file and the boxes
// filling it to its last byte. Otherwise what is wrong, in words a user can act on.
std::string Mp4Problem(const std::string& path);
