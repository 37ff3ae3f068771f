// The 82599 board's thermal sensors: a sensor chip on port 0's I2C bus whose
// sensors the NVM describes (a block behind word 0x26: a header word, then
// one word per sensor with its caution threshold, its index on the chip and
// where it sits on the board).
#include <string.h>

#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {

// The chip's data and limit registers, by the sensor index of its NVM word.
constexpr uint8_t kDataRegister[] = {0x00, 0x01, 0x23, 0x2A};
constexpr uint8_t kLimitRegister[] = {0x20, 0x19, 0x1A, 0x30};

// Only port 0 of an 82599 reads the sensors: the chip is the board's.
bool ServesSensors(ixgbe_hw *hw) {
  return hw->mac.type == ixgbe_mac_82599EB && !(IXGBE_READ_REG(hw, IXGBE_STATUS) & IXGBE_STATUS_LAN_ID_1);
}

// The sensor block's place and header word: the pointer must point inside
// the NVM and the header's reserved bits must be clear. The block's sensor
// words are read from the words after the header, so the whole block must
// fit before the NVM's end too.
int32_t ReadSensorBlock(ixgbe_hw *hw, uint16_t *offset, uint16_t *config, bool report) {
  int32_t status = ixgbe_read_eeprom(hw, IXGBE_ETS_CFG, offset);
  if (status != IXGBE_SUCCESS) {
    if (report) ERROR_REPORT("%s: eeprom read at offset %d failed\n", (int)IXGBE_ETS_CFG);
    return report ? IXGBE_NOT_IMPLEMENTED : status;
  }
  if (*offset == 0 || *offset == 0xFFFF) return IXGBE_NOT_IMPLEMENTED;
  status = ixgbe_read_eeprom(hw, *offset, config);
  if (status != IXGBE_SUCCESS) {
    if (report) ERROR_REPORT("%s: eeprom read at offset %d failed\n", (int)*offset);
    return report ? IXGBE_NOT_IMPLEMENTED : status;
  }
  if (*config & IXGBE_ETS_TYPE_MASK) return IXGBE_NOT_IMPLEMENTED;
  ixgbe_init_eeprom_params(hw);
  if ((uint32_t)*offset + 1 + (*config & IXGBE_ETS_NUM_SENSORS_MASK) > hw->eeprom.word_size)
    return IXGBE_NOT_IMPLEMENTED;
  return IXGBE_SUCCESS;
}

}  // namespace

int32_t ixgbe_get_thermal_sensor_data_generic(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_get_thermal_sensor_data_generic");
  if (!ServesSensors(hw)) return IXGBE_NOT_IMPLEMENTED;
  uint16_t offset = 0, config = 0;
  int32_t status = ReadSensorBlock(hw, &offset, &config, false);
  if (status != IXGBE_SUCCESS) return status;

  ixgbe_thermal_sensor_data *data = &hw->mac.thermal_sensor_data;
  uint32_t count = config & IXGBE_ETS_NUM_SENSORS_MASK;
  if (count > IXGBE_MAX_SENSORS) count = IXGBE_MAX_SENSORS;
  for (uint32_t i = 0; i < count; i++) {
    uint16_t word = 0;
    status = ixgbe_read_eeprom(hw, (uint16_t)(offset + 1 + i), &word);
    if (status != IXGBE_SUCCESS) return status;
    uint32_t index = (word & IXGBE_ETS_DATA_INDEX_MASK) >> IXGBE_ETS_DATA_INDEX_SHIFT;
    uint32_t location = (word & IXGBE_ETS_DATA_LOC_MASK) >> IXGBE_ETS_DATA_LOC_SHIFT;
    if (location == 0) continue;
    status = ixgbe_read_i2c_byte(hw, kDataRegister[index], IXGBE_I2C_THERMAL_SENSOR_ADDR, &data->sensor[i].temp);
    if (status != IXGBE_SUCCESS) return status;
  }
  return IXGBE_SUCCESS;
}

int32_t ixgbe_init_thermal_sensor_thresh_generic(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_init_thermal_sensor_thresh_generic");
  ixgbe_thermal_sensor_data *data = &hw->mac.thermal_sensor_data;
  memset(data, 0, sizeof(*data));
  if (!ServesSensors(hw)) return IXGBE_NOT_IMPLEMENTED;
  uint16_t offset = 0, config = 0;
  int32_t status = ReadSensorBlock(hw, &offset, &config, true);
  if (status != IXGBE_SUCCESS) return status;

  uint8_t delta = (uint8_t)((config & IXGBE_ETS_LTHRES_DELTA_MASK) >> IXGBE_ETS_LTHRES_DELTA_SHIFT);
  uint32_t count = config & IXGBE_ETS_NUM_SENSORS_MASK;
  for (uint32_t i = 0; i < count; i++) {
    uint16_t at = (uint16_t)(offset + 1 + i), word = 0;
    if (ixgbe_read_eeprom(hw, at, &word) != IXGBE_SUCCESS) {
      ERROR_REPORT("%s: eeprom read at offset %d failed\n", (int)at);
      continue;
    }
    uint32_t index = (word & IXGBE_ETS_DATA_INDEX_MASK) >> IXGBE_ETS_DATA_INDEX_SHIFT;
    uint32_t location = (word & IXGBE_ETS_DATA_LOC_MASK) >> IXGBE_ETS_DATA_LOC_SHIFT;
    uint8_t limit = (uint8_t)(word & IXGBE_ETS_DATA_HTHRESH_MASK);
    // The chip takes the limit whether or not it answers; the sensors are
    // still described by the NVM.
    (void)ixgbe_write_i2c_byte(hw, kLimitRegister[index], IXGBE_I2C_THERMAL_SENSOR_ADDR, limit);
    if (i < IXGBE_MAX_SENSORS && location != 0) {
      data->sensor[i].location = (uint8_t)location;
      data->sensor[i].caution_thresh = limit;
      // A delta above the caution threshold would wrap to a maximum near
      // 255 degrees: the lowest threshold is 0.
      data->sensor[i].max_op_thresh = limit > delta ? (uint8_t)(limit - delta) : 0;
    }
  }
  return IXGBE_SUCCESS;
}
