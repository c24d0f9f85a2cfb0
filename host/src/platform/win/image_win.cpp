/*
 * Decodes image bytes to RGBA through the Windows Imaging Component. decodeImage sets up COM for
 * the call and builds a factory. It wraps the caller's bytes in a memory stream and lets WIC
 * choose a decoder from their contents. Only frame 0 is taken, converted to 32-bit RGBA and copied
 * into the Icon. Any failing step returns an InvalidInput error naming that step and its HRESULT.
 */
#include <windows.h>
#include <wincodec.h>

#include "win_shell.hpp"

namespace kivo {
namespace {

// Owns one COM pointer and releases it at scope exit, so each early return in decodeImage frees
// whatever was created so far.
template <typename T>
struct Com {
  T* p = nullptr;
  ~Com() {
    if (p) p->Release();
  }
  T** out() { return &p; }
  T* operator->() const { return p; }
};

// The HRESULT is also kept as the error code and shown as eight zero-padded hex digits; for
// example 1 prints as 0x00000001.
HostError decodeError(const char* step, HRESULT hr) {
  return HostError{ErrorKind::InvalidInput, static_cast<int>(hr),
                   std::string("cannot decode image: ") + step + " failed (0x" +
                       [&] {
                         char hex[9];
                         snprintf(hex, sizeof hex, "%08lx", static_cast<unsigned long>(hr));
                         return std::string(hex);
                       }() +
                       ")"};
}

}  // namespace

// The system's imaging codecs (PNG, ICO, JPEG, BMP, GIF, ...) to RGBA.
Result<Icon> WinShell::decodeImage(std::string_view bytes) const {
  // SUCCEEDED covers both a fresh start and a thread where COM is already running, and each needs
  // a matching CoUninitialize. When COM is running in another threading mode the call fails and
  // nothing is undone.
  const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const bool uninit = SUCCEEDED(init);
  // A lambda, so every Com wrapper is released before CoUninitialize runs.
  Result<Icon> result = [&]() -> Result<Icon> {
    Com<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(factory.out()));
    if (FAILED(hr)) return decodeError("creating the imaging factory", hr);
    Com<IWICStream> stream;
    hr = factory->CreateStream(stream.out());
    if (SUCCEEDED(hr))
      hr = stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())), static_cast<DWORD>(bytes.size()));
    if (FAILED(hr)) return decodeError("reading the bytes", hr);
    Com<IWICBitmapDecoder> decoder;
    hr = factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand, decoder.out());
    if (FAILED(hr)) return decodeError("recognising the format", hr);
    Com<IWICBitmapFrameDecode> frame;
    hr = decoder->GetFrame(0, frame.out());
    if (FAILED(hr)) return decodeError("reading the first frame", hr);
    Com<IWICBitmapSource> rgba;
    hr = WICConvertBitmapSource(GUID_WICPixelFormat32bppRGBA, frame.p, rgba.out());
    if (FAILED(hr)) return decodeError("converting to RGBA", hr);
    UINT width = 0, height = 0;
    rgba->GetSize(&width, &height);
    Icon icon;
    icon.width = width;
    icon.height = height;
    icon.rgba.resize(std::size_t{width} * height * 4);
    // Rows are packed at width*4 bytes; a 16x16 image uses a stride of 64 and a 1024-byte buffer.
    hr = rgba->CopyPixels(nullptr, width * 4, static_cast<UINT>(icon.rgba.size()), icon.rgba.data());
    if (FAILED(hr)) return decodeError("copying the pixels", hr);
    return icon;
  }();
  if (uninit) CoUninitialize();
  return result;
}

}  // namespace kivo
