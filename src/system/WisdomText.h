// The form of an FFTW wisdom text, checked before FFTW's own reader sees it: that reader trusts
// its input and stops the whole process on some damaged values (a flags field wider than the
// planner keeps), so a damaged cache file would end every program that loads the plug-in.
#pragma once

#include <string>
#include <string_view>

namespace sys {

// True when text is wisdom as FFTW 3.3 writes it: "(fftw-VERSION fftw_wisdom" and four 32-bit
// hexadecimal signatures, then entries "(NAME ID #xL #xU #xT #xS0 #xS1 #xS2 #xS3)" and a closing
// ")", with white space between the tokens and nothing but white space after them; each value
// within what the planner keeps (L and U below 2^20, T 0 except in a timeout entry, where it is
// below 2^9). Otherwise false with the first fault in *why. It says nothing of whether the wisdom
// is of this FFTW build; FFTW refuses foreign wisdom by itself.
bool CheckWisdomText(std::string_view text, std::string* why);

}  // namespace sys
