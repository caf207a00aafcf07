/*
 * Refresh() builds a sorted snapshot of numbered ports, which the other methods read by index;
 * until it has run the list is empty.
 */
#include "clscomenum.h"

#include "link/comporttable.h"

#include <QFileInfo>
#include <algorithm>

int16_t clsComEnum::CountPorts() const {
    return static_cast<int16_t>(m_ports.size());
}

QString clsComEnum::GetPortName(int16_t index) const {
    if (index < 0 || index >= m_ports.size())
        return QString();
    return QStringLiteral("COM%1").arg(m_ports[index].number);
}

QString clsComEnum::GetPortDesc(int16_t index) const {
    if (index < 0 || index >= m_ports.size())
        return QString();
    return m_ports[index].path;
}

void clsComEnum::Refresh() {
    m_ports.clear();
    // Remembers the numbers already listed, so a present device is not added again from its table
    // entry.
    QList<int> numbers;
    const auto present = ComPortTable::numberPresentDevices();
    // This call may store numbers for new devices, so the table is read after it.
    for (const auto& [number, device] : present) {
        m_ports.append({device.stablePath(), static_cast<int16_t>(number)});
        numbers.append(number);
    }
    // Entered ports the system does not list (a pseudo-terminal), while they exist; an
    // unplugged cable keeps its number but is not offered.
    const auto table = ComPortTable::entries();
    for (const ComPortTable::Entry& e : table)
        if (!numbers.contains(e.number) && QFileInfo::exists(e.path))
            m_ports.append({e.path, static_cast<int16_t>(e.number)});
    // Positions follow the numbers, so an index is valid only until the next Refresh().
    std::stable_sort(m_ports.begin(), m_ports.end(),
                     [](const Entry& a, const Entry& b) { return a.number < b.number; });
}
