#include "Platform/NVMeSMART.h"

#include <fcntl.h>
#include <linux/nvme_ioctl.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

enum {
    log_smart_health = 0x02,
    opcode_get_log_page = 0x02,
    command_timeout_ms = 5000,
    /* Byte offsets in the log page. */
    at_critical_warning = 0,
    at_temperature = 1,
    at_available_spare = 3,
    at_spare_threshold = 4,
    at_percentage_used = 5,
    at_data_units_written = 48,
    at_power_on_hours = 128,
    needed_length = 144, /* through the power-on hours */
};

/* The low 64 bits of a little-endian counter. */
static uint64_t low64(const uint8_t* bytes)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

bool sprylo_decode_nvme_smart_log(const uint8_t* page, size_t length, sprylo_nvme_health* health)
{
    if (!page || !health || length < needed_length)
        return false;
    sprylo_nvme_health decoded;
    memset(&decoded, 0, sizeof decoded);
    decoded.critical_warning = page[at_critical_warning];
    decoded.temperature_celsius = (int32_t)(page[at_temperature] | (page[at_temperature + 1] << 8)) - 273;
    decoded.available_spare = page[at_available_spare];
    decoded.available_spare_threshold = page[at_spare_threshold];
    decoded.percentage_used = page[at_percentage_used];
    /* One data unit is 1,000 blocks of 512 bytes. */
    decoded.bytes_written = (double)low64(page + at_data_units_written) * 512000.0;
    decoded.power_on_hours = low64(page + at_power_on_hours);
    *health = decoded;
    return true;
}

bool sprylo_read_nvme_health(const char* device_path, sprylo_nvme_health* health)
{
    if (!device_path || !health)
        return false;
    const int fd = open(device_path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    /* Only a controller's character device gets the command: never an ioctl
     * to whatever else a path might name. */
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) {
        close(fd);
        return false;
    }
    uint8_t page[SPRYLO_NVME_SMART_LOG_SIZE];
    memset(page, 0, sizeof page);
    struct nvme_admin_cmd command;
    memset(&command, 0, sizeof command);
    command.opcode = opcode_get_log_page;
    command.nsid = 0xFFFFFFFFu; /* the controller as a whole */
    command.addr = (uint64_t)(uintptr_t)page;
    command.data_len = sizeof page;
    /* Number of dwords, zero-based, in the upper half; the log identifier below. */
    command.cdw10 = log_smart_health | ((uint32_t)(sizeof page / 4 - 1) << 16);
    command.timeout_ms = command_timeout_ms;
    const int result = ioctl(fd, NVME_IOCTL_ADMIN_CMD, &command);
    close(fd);
    if (result != 0)
        return false;
    return sprylo_decode_nvme_smart_log(page, sizeof page, health);
}
