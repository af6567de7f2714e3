#ifndef SPRYLO_NVME_SMART_H
#define SPRYLO_NVME_SMART_H

/* The SMART / Health Information of an NVMe controller (log page 02h), read
 * through the kernel's admin pass-through. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sprylo_nvme_health {
    uint8_t critical_warning;          /* the log's critical-warning flags */
    int32_t temperature_celsius;       /* composite temperature: kelvins − 273 */
    uint8_t available_spare;           /* percent */
    uint8_t available_spare_threshold; /* percent */
    uint8_t percentage_used;           /* percent of rated life; may pass 100 */
    double bytes_written;              /* data units written × 512,000 */
    uint64_t power_on_hours;
} sprylo_nvme_health;

/* The size of the log page. */
#define SPRYLO_NVME_SMART_LOG_SIZE 512

/* Fills `health` from a log page of `length` bytes; false (and `health` left
 * as it was) when the page is shorter than the fields it needs. */
bool sprylo_decode_nvme_smart_log(const uint8_t* page, size_t length, sprylo_nvme_health* health);

/* Reads the log page of the controller whose character device is
 * `device_path` ("/dev/nvme0") and decodes it into `health`. The admin
 * command needs root. False, with `health` left as it was, when the path is
 * not a character device, cannot be opened, or the command is refused. */
bool sprylo_read_nvme_health(const char* device_path, sprylo_nvme_health* health);

#ifdef __cplusplus
}
#endif

#endif
