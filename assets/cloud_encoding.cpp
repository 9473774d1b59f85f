// assets/cloud_encoding.cpp: the header and the records of a cloud file, laid out in memory.
#include "assets/cloud_encoding.h"

ByteBuffer encode_cloud(const std::vector<CloudPoint>& points)
{
    ByteBuffer bytes(cloud_header_size + points.size() * cloud_point_size);
    put_cloud_header(bytes.data(), uint32_t(points.size()));
    for (size_t i = 0; i < points.size(); ++i)
        put_cloud_point(bytes.data() + cloud_header_size + i * cloud_point_size, points[i]);
    return bytes;
}
