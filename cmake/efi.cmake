message(FATAL_ERROR "The firmware-image build is not set up yet")
