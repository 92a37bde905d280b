# Every source file of this folder, listed by hand.
target_sources(tovren_framework PRIVATE
    framework/dsp/QVXSmoothedValue.cpp
    framework/dsp/QVXMonoTPTFilter.cpp
    framework/dsp/QVXIIRCoefficients.cpp
    framework/dsp/QVXMultiFilter.cpp
    framework/dsp/QVXMorphingLFO.cpp
    framework/dsp/QVXGain.cpp
    framework/dsp/QVXDryWet.cpp
    framework/dsp/QVXDynamicsLegacy.cpp
    framework/dsp/QVXSoftClipLimiter.cpp
    framework/dsp/QVXSampleGuard.cpp
    framework/dsp/QVXFFTCore.cpp
    framework/dsp/QVXFFTCoreAVX2.cpp
    framework/dsp/QVXFFT.cpp
    framework/dsp/QVXFFTBuffer.cpp
    framework/dsp/QVXCipherStreamInput.cpp
    framework/dsp/QVXDecoderReader.cpp
    framework/dsp/QVXSndfileFormat.cpp
    framework/dsp/QVXVorbisFormat.cpp
    framework/dsp/QVXMpg123Format.cpp
    framework/dsp/QVXQuorvelWavFormat.cpp
    framework/dsp/QVXQuorvelMP3Format.cpp
    framework/dsp/CDSPRealFFT.cpp
    framework/dsp/CDSPRealFFTKeeper.cpp
    framework/dsp/CDSPFIRFilter.cpp
    framework/dsp/CDSPFIRFilterCache.cpp
    framework/dsp/CDSPBlockConvolver.cpp
    framework/dsp/CDSPHBKernels.cpp
    framework/dsp/CDSPHBUpsampler.cpp
    framework/dsp/CDSPHBDownsampler.cpp
    framework/dsp/CDSPFracDelayFilterBank.cpp
    framework/dsp/CDSPFracDelayFilterBankCache.cpp
    framework/dsp/CDSPFracInterpolator.cpp
    framework/dsp/CDSPResampler.cpp
    framework/dsp/QVXSampleBase.cpp
    framework/dsp/QVXInMemorySample.cpp
    framework/dsp/QVXSpectralSlope.cpp
    framework/dsp/QVXFrequencyAnalyzer.cpp
)

# The FFT kernels once more for AVX2 with FMA, chosen at run time on CPUs that have both.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
    set_source_files_properties(framework/dsp/QVXFFTCoreAVX2.cpp PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma"
                                SKIP_PRECOMPILE_HEADERS ON)
endif()
